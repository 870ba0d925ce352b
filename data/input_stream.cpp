/*
 * Reads bytes from a descriptor, or from pieces already in memory and then another source, so
 * bytes read ahead are still delivered in order. A read may return less than asked.
 */
#include "data/input_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "data/place_error.h"
#include "storage/io_error.h"

namespace kovirda::data {
namespace {

[[noreturn]] void Fail(const std::string &place, int error)
{
    throw PlaceError(place, IoError(IoCodeFromErrno(error)));
}

}  // namespace

InputFile::InputFile(const std::string &path)
    : place_(path == "-" ? "standard input" : path), fd_(0), owned_(path != "-")
{
    // Standard input is descriptor 0, already open, and is not closed by the destructor either.
    if (!owned_)
        return;
    do {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0)
        Fail(place_, errno);
}

InputFile::~InputFile()
{
    if (owned_)
        ::close(fd_);
}

std::size_t InputFile::Read(char *into, std::size_t room)
{
    ssize_t got;
    // A signal arriving before any byte was read is no failure, so the call is repeated.
    do {
        got = ::read(fd_, into, room);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        Fail(place_, errno);
    return static_cast<std::size_t>(got);
}

ChainedSource::ChainedSource(std::vector<std::string_view> held, ByteSource &rest)
    : held_(std::move(held)), rest_(rest)
{
}

std::size_t ChainedSource::Read(char *into, std::size_t room)
{
    for (; next_ < held_.size(); ++next_) {
        std::string_view &bytes = held_[next_];
        // Returning 0 for an empty piece would look like the end of input.
        if (bytes.empty())
            continue;
        const std::size_t size = std::min(room, bytes.size());
        std::memcpy(into, bytes.data(), size);
        // Ten held bytes read with room for four come out as 4, 4 and 2.
        bytes.remove_prefix(size);
        return size;
    }
    return rest_.Read(into, room);
}

}  // namespace kovirda::data
