#include "data/common/input_stream.h"

#include "data/common/place_error.h"
#include "data/common/translation.h"
#include "storage/file_system.h"
#include "storage/system_call.h"

namespace kovirda::data {

InputFile::InputFile(const std::string &path)
    : place_(path == "-" ? std::string(_("standard input")) : path), owned_(path != "-")
{
    if (owned_)
        file_ = AtPlace(place_, [&] { return OpenToRead(path); });
}

std::size_t InputFile::Read(char *into, std::size_t room)
{
    return AtPlace(place_, [&] { return ReadSome(owned_ ? file_.Get() : 0, into, room); });
}

std::int64_t InputFile::Size() const
{
    return owned_ ? RegularFileSize(file_.Get()) : -1;
}

}  // namespace kovirda::data
