#include "data/common/input_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/common/place_error.h"
#include "data/common/translation.h"
#include "storage/system_call.h"

namespace kovirda::data {

InputFile::InputFile(const std::string &path)
    : place_(path == "-" ? std::string(_("standard input")) : path), owned_(path != "-")
{
    if (owned_)
        fd_ = AtPlace(place_, [&] { return OpenOrThrow(path.c_str(), O_RDONLY); });
}

InputFile::~InputFile()
{
    if (owned_)
        ::close(fd_);
}

std::size_t InputFile::Read(char *into, std::size_t room)
{
    return AtPlace(place_, [&] {
        const ssize_t got = Retrying([&] { return ::read(fd_, into, room); });
        if (got < 0)
            throw LastSystemError();
        return static_cast<std::size_t>(got);
    });
}

std::int64_t InputFile::Size() const
{
    struct stat st {};
    if (!owned_ || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

}  // namespace kovirda::data
