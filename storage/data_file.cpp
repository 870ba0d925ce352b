#include "storage/data_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <utility>

#include "system/file_system.h"
#include "system/io_error.h"
#include "system/system_call.h"

// Files past 2 GiB must be counted and addressed right on every system the program builds on.
static_assert(sizeof(off_t) == 8, "build the storage with 64-bit file offsets");

namespace kovirda {
namespace {

[[noreturn]] void ThrowErrno()
{
    throw LastSystemError();
}

// Where a seek can reach: a record's byte offset must fit in a signed 32-bit number.
bool Reachable(std::int64_t offset)
{
    return offset >= 0 && offset <= std::numeric_limits<std::int32_t>::max();
}

bool LocksRefused(int error)
{
    return error == ENOLCK || error == EINVAL || error == EOPNOTSUPP;
}

// The byte a window's lock takes: the last an offset can name, far past any file, and outside
// the append lock's range, so that a window open on the file never holds back an import.
constexpr off_t WindowByte = std::numeric_limits<off_t>::max();

// An open-file-description lock: it belongs to this open file, not to the process, and is gone
// when the file is closed. By default on every byte an append may touch.
int SetFileLock(int fd, short type, int command, off_t start = 0, off_t length = WindowByte)
{
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return Retrying([&] { return ::fcntl(fd, command, &lock); });
}

}  // namespace

AppendLock::AppendLock(AppendLock &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

AppendLock::~AppendLock()
{
    if (fd_ >= 0)
        SetFileLock(fd_, F_UNLCK, F_OFD_SETLK);
}

RecordFile::RecordFile(RecordFile &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), position_(other.position_), journal_(std::move(other.journal_))
{
}

RecordFile &RecordFile::operator=(RecordFile &&other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        position_ = other.position_;
        journal_ = std::move(other.journal_);
    }
    return *this;
}

RecordFile::~RecordFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

namespace {

// Only a regular file holds records: anything else (a pipe, a device) is refused at once, before
// a read or write could block on it. The file is opened without blocking for the same reason, and
// blocking is turned back on once it is known to be a file.
int AsRecordFile(int fd)
{
    struct stat st {};
    int error = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : !S_ISREG(st.st_mode) ? EINVAL : 0;
    if (error == 0) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            error = errno;
    }
    if (error != 0) {
        ::close(fd);
        throw IoError(IoCodeFromErrno(error));
    }
    return fd;
}

}  // namespace

std::string JournalPathFor(const std::string &resolvedPath)
{
    return HiddenPathBeside(resolvedPath, ".journal");
}

void RecordFile::Open(const std::string &path)
{
    Drop();
    Opened(OpenOrCreate(path, 0), path);
}

void RecordFile::OpenExisting(const std::string &path)
{
    Drop();
    Opened(AsRecordFile(OpenOrThrow(path.c_str(), O_RDWR | O_NONBLOCK)), path);
}

void RecordFile::OpenReadOnlyAgain(const RecordFile &other)
{
    other.RequireOpen();
    Drop();
    fd_ = AsRecordFile(OpenOrThrow(PathToDescriptor(other.fd_).c_str(), O_RDONLY | O_NONBLOCK));
    journal_ = other.journal_;
}

void RecordFile::Opened(int fd, const std::string &path)
{
    fd_ = fd;
    journal_ = JournalPathFor(ResolvedPath(path));
}

FileIdentity RecordFile::Identity() const
{
    RequireOpen();
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        ThrowErrno();
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

unsigned RecordFile::Permissions() const
{
    RequireOpen();
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        ThrowErrno();
    return static_cast<unsigned>(st.st_mode & 07777);
}

void RecordFile::RefuseIfWritePending() const
{
    RequireOpen();
    if (Exists(journal_))
        throw IoError(IoCode::WritePending);
}

int RecordFile::OpenOrCreate(const std::string &path, int links)
{
    int fd = OpenFile(path.c_str(), O_RDWR | O_NONBLOCK);
    if (fd >= 0)
        return AsRecordFile(fd);
    // The first failure only means "create it". O_EXCL tells whether this open made the file;
    // O_TRUNC is never used, so a file that exists but could not be opened is never emptied.
    fd = OpenFile(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK, 0600);
    if (fd < 0 && errno == EEXIST) {
        // A link to a file yet to be made: that file is made the same way, where the link points.
        if (const std::string target = LinkTarget(path); !target.empty()) {
            if (links >= 40)
                throw IoError(IoCodeFromErrno(ELOOP));
            return OpenOrCreate(target, links + 1);
        }
        // Made meanwhile by someone else: open it as it is.
        return AsRecordFile(OpenOrThrow(path.c_str(), O_RDWR | O_NONBLOCK));
    }
    if (fd < 0)
        ThrowErrno();
    // Names, addresses and salaries: the owner's alone, whatever the umask; a file system
    // without Unix modes (FAT, exFAT, NTFS through FUSE) keeps those it gives.
    if (::fchmod(fd, 0600) != 0 && !ModesRefused(errno)) {
        const int error = errno;
        // The file this open made is empty and may not be private: it goes with the error.
        ::unlink(path.c_str());
        ::close(fd);
        throw IoError(IoCodeFromErrno(error));
    }
    try {
        SyncFolder(FolderOf(path));
    } catch (...) {
        // Its name may or may not be on the disk: the private, empty file stays for the next start.
        ::close(fd);
        throw;
    }
    return AsRecordFile(fd);
}

void RecordFile::Drop() noexcept
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    position_ = 0;
}

void RecordFile::RequireOpen() const
{
    if (fd_ < 0)
        throw IoError(IoCode::FileNotOpen);
}

std::int32_t RecordFile::RecordCount() const
{
    const std::int64_t records = Size() / std::int64_t{RecordSize};
    constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(records < most ? records : most);
}

void RecordFile::Seek(std::int32_t record)
{
    RequireOpen();
    const std::int64_t offset = std::int64_t{record} * std::int64_t{RecordSize};
    if (!Reachable(offset))
        throw IoError(IoCode::OutOfReach);
    position_ = offset;
}

void RecordFile::Read(TAddressRecord &record)
{
    RequireOpen();
    unsigned char bytes[RecordSize];
    const ssize_t got = Retrying([&] { return ::pread(fd_, bytes, RecordSize, position_); });
    if (got < 0)
        ThrowErrno();
    if (static_cast<std::size_t>(got) != RecordSize)
        throw IoError(IoCode::ReadBeyondEnd);
    std::memcpy(&record, bytes, RecordSize);
    position_ += static_cast<std::int64_t>(RecordSize);
}

void RecordFile::Write(const TAddressRecord &record)
{
    RequireOpen();
    const ssize_t put = Retrying([&] { return ::pwrite(fd_, &record, RecordSize, position_); });
    if (put < 0)
        ThrowErrno();
    if (static_cast<std::size_t>(put) != RecordSize)
        throw IoError(IoCode::DiskFull);
    position_ += static_cast<std::int64_t>(RecordSize);
}

void RecordFile::Sync()
{
    RequireOpen();
    if (Retrying([this] { return ::fdatasync(fd_); }) != 0)
        ThrowErrno();
}

AppendLock RecordFile::LockAppends()
{
    RequireOpen();
    if (SetFileLock(fd_, F_WRLCK, F_OFD_SETLKW) == 0)
        return AppendLock(fd_);
    // Some file systems (network ones) take no locks: the append goes ahead as it always did.
    if (LocksRefused(errno))
        return AppendLock(-1);
    ThrowErrno();
}

std::optional<AppendLock> RecordFile::TryLockAppends()
{
    RequireOpen();
    if (SetFileLock(fd_, F_WRLCK, F_OFD_SETLK) == 0)
        return AppendLock(fd_);
    if (errno == EAGAIN || errno == EACCES)
        return std::nullopt;  // another append holds it
    if (LocksRefused(errno))
        return AppendLock(-1);
    ThrowErrno();
}

void RecordFile::HoldOpenInWindow()
{
    RequireOpen();
    // A replace running now holds the byte until it is done: the window waits for it. Where the
    // file system takes no locks, the window goes on without saying so.
    SetFileLock(fd_, F_RDLCK, F_OFD_SETLKW, WindowByte, 1);
}

bool RecordFile::KeepWindowsOut(int tries, std::chrono::milliseconds between)
{
    RequireOpen();
    for (int attempt = 1;; ++attempt) {
        if (SetFileLock(fd_, F_WRLCK, F_OFD_SETLK, WindowByte, 1) == 0)
            return true;
        if (errno != EAGAIN && errno != EACCES) {
            if (LocksRefused(errno))
                return true;  // no window can say it is there: nothing to wait for
            ThrowErrno();
        }
        if (attempt >= tries)
            return false;
        std::this_thread::sleep_for(between);
    }
}

void RecordFile::Close()
{
    RequireOpen();
    const int fd = std::exchange(fd_, -1);
    // The descriptor is gone whatever close reports (retrying could close a reused number).
    if (::close(fd) != 0 && errno != EINTR)
        ThrowErrno();
}

void RecordFile::OpenReadOnly(const std::string &path)
{
    Drop();
    Opened(AsRecordFile(OpenOrThrow(path.c_str(), O_RDONLY | O_NONBLOCK)), path);
}

std::int64_t RecordFile::Size() const
{
    RequireOpen();
    struct stat st {};
    if (::fstat(fd_, &st) != 0)
        ThrowErrno();
    return static_cast<std::int64_t>(st.st_size);
}

std::size_t RecordFile::ReadRecords(std::span<TAddressRecord> records)
{
    const std::size_t got =
        ReadBytesAt(position_, reinterpret_cast<char *>(records.data()), records.size_bytes());
    const std::size_t whole = got / RecordSize;
    position_ += static_cast<std::int64_t>(whole * RecordSize);
    return whole;
}

void RecordFile::WriteRecords(std::span<const TAddressRecord> records)
{
    RequireOpen();
    if (records.empty())
        return;
    const auto lastStart = position_ + std::int64_t(records.size() - 1) * std::int64_t{RecordSize};
    if (!Reachable(lastStart))
        throw IoError(IoCode::OutOfReach);
    // A cut-short write is tried on; one that writes nothing at all is "Disk full".
    const std::size_t wanted = records.size_bytes();
    WriteAllAt(fd_, reinterpret_cast<const char *>(records.data()), wanted, position_);
    behind_.Wrote(position_, static_cast<std::int64_t>(wanted));
    position_ += static_cast<std::int64_t>(wanted);
}

void RecordFile::StartWritingBehind()
{
    behind_.StartOnStep(fd_);
}

std::size_t RecordFile::ReadBytesAt(std::int64_t offset, char *into, std::size_t size)
{
    RequireOpen();
    return ReadUpToAt(fd_, into, size, offset);
}

void RecordFile::WriteBytesAt(std::int64_t offset, const char *bytes, std::size_t size)
{
    RequireOpen();
    WriteAllAt(fd_, bytes, size, offset);
}

void RecordFile::CutAfter(std::int32_t records)
{
    RequireOpen();
    const std::int64_t size = std::int64_t{std::max(records, 0)} * std::int64_t{RecordSize};
    // A cut to the size the file has is no cut: FAT through FUSE (fusefat) refuses it.
    if (Size() != size && Retrying([&] { return ::ftruncate(fd_, static_cast<off_t>(size)); }) != 0)
        ThrowErrno();
    Sync();
}

}  // namespace kovirda
