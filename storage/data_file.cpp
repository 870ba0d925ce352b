#include "storage/data_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "storage/io_error.h"

namespace kovirda {
namespace {

[[noreturn]] void ThrowErrno()
{
    throw IoError(IoCodeFromErrno(errno));
}

int OpenRetrying(const char *path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

RecordFile::RecordFile(RecordFile &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), position_(other.position_)
{
}

RecordFile &RecordFile::operator=(RecordFile &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        position_ = other.position_;
    }
    return *this;
}

RecordFile::~RecordFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void RecordFile::Open(const std::string &path)
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    position_ = 0;
    fd_ = OpenRetrying(path.c_str(), O_RDWR);
    if (fd_ >= 0)
        return;
    // The first failure only means "create it"; O_TRUNC is left out so that a file which
    // exists but could not be opened is never emptied.
    fd_ = OpenRetrying(path.c_str(), O_RDWR | O_CREAT, 0666);
    if (fd_ < 0)
        ThrowErrno();
}

void RecordFile::RequireOpen() const
{
    if (fd_ < 0)
        throw IoError(IoCode::FileNotOpen);
}

std::int32_t RecordFile::RecordCount() const
{
    RequireOpen();
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        ThrowErrno();
    const auto low32 = static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size));
    return static_cast<std::int32_t>(low32 / RecordSize);
}

void RecordFile::Seek(std::int32_t record)
{
    RequireOpen();
    const std::int64_t offset = std::int64_t{record} * std::int64_t{RecordSize};
    if (offset < 0 || offset > std::numeric_limits<std::int32_t>::max())
        throw IoError(IoCode::NegativeSeek);
    position_ = static_cast<off_t>(offset);
}

void RecordFile::Read(TAddressRecord &record)
{
    RequireOpen();
    unsigned char bytes[RecordSize];
    ssize_t got;
    do {
        got = ::pread(fd_, bytes, RecordSize, position_);
    } while (got < 0 && errno == EINTR);
    if (got < 0)
        ThrowErrno();
    if (static_cast<std::size_t>(got) != RecordSize)
        throw IoError(IoCode::ReadBeyondEnd);
    std::memcpy(&record, bytes, RecordSize);
    position_ += static_cast<off_t>(RecordSize);
}

void RecordFile::Write(const TAddressRecord &record)
{
    RequireOpen();
    ssize_t put;
    do {
        put = ::pwrite(fd_, &record, RecordSize, position_);
    } while (put < 0 && errno == EINTR);
    if (put < 0)
        ThrowErrno();
    if (static_cast<std::size_t>(put) != RecordSize)
        throw IoError(IoCode::DiskFull);
    position_ += static_cast<off_t>(RecordSize);
}

void RecordFile::Close()
{
    RequireOpen();
    const int fd = std::exchange(fd_, -1);
    // The descriptor is gone whatever close reports (retrying could close a reused number).
    if (::close(fd) != 0 && errno != EINTR)
        ThrowErrno();
}

}  // namespace kovirda
