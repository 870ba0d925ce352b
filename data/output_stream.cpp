#include "data/output_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

#include "data/place_error.h"
#include "storage/io_error.h"

namespace kovirda::data {

OutputStream::OutputStream(int fd, std::string place)
    // Zeroed at once: the same memory for one row written as for millions.
    : fd_(fd), place_(std::move(place)), buffer_(new char[Capacity]())
{
}

void OutputStream::Write(std::string_view text)
{
    while (!text.empty()) {
        char *at = Reserve(1);
        const std::size_t part = std::min(text.size(), Capacity - used_);
        std::memcpy(at, text.data(), part);
        Commit(at + part);
        text.remove_prefix(part);
    }
}

void OutputStream::Flush()
{
    std::size_t done = 0;
    while (done < used_) {
        const ssize_t part = ::write(fd_, buffer_.get() + done, used_ - done);
        if (part < 0 && errno == EINTR)
            continue;
        if (part <= 0) {
            used_ = 0;  // what could not be written is dropped: a second flush must not retry it
            throw PlaceError(place_, IoError(part < 0 ? IoCodeFromErrno(errno) : IoCode::DiskFull));
        }
        done += static_cast<std::size_t>(part);
    }
    used_ = 0;
}

}  // namespace kovirda::data
