#include "data/import/import_journal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

#include "data/common/place_error.h"
#include "storage/data_file.h"
#include "storage/system_call.h"

namespace kovirda::data {
namespace {

constexpr std::size_t HeldRecords = 1024;  // 212 KiB written at a time
constexpr std::size_t ReplayRecords = 512;

// The header: a mark, then where the records go and how many there are, little-endian; the
// records follow as the data file holds them. (The mark's last byte was 1 when records were
// kept packed.)
constexpr char Mark[16] = {'K', 'O', 'V', 'I', 'R', 'D', 'A', ' ', 'J', 'O', 'U', 'R', 'N', 'A', 'L', '\2'};
constexpr std::size_t HeaderSize = 32;

void PutInt64(std::int64_t value, char *out)
{
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i));
}

std::int64_t GetInt64(const char *in)
{
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value |= std::uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
    return static_cast<std::int64_t>(value);
}

std::string FolderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

void SyncFolder(const std::string &folder)
{
    const int fd = OpenOrThrow(folder.c_str(), O_RDONLY | O_DIRECTORY);
    const int synced = Retrying([fd] { return ::fsync(fd); });
    const int error = errno;
    ::close(fd);
    if (synced != 0)
        throw IoError(IoCodeFromErrno(error));
}

}  // namespace

std::string JournalPathFor(const std::string &dataFile)
{
    const auto slash = dataFile.rfind('/');
    const std::string name = slash == std::string::npos ? dataFile : dataFile.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? "" : dataFile.substr(0, slash + 1);
    return folder + "." + name + ".journal";
}

ImportJournal::ImportJournal(std::string path, int fd, std::int64_t at, std::int64_t count)
    : path_(std::move(path)), fd_(fd), held_(std::make_unique_for_overwrite<TAddressRecord[]>(HeldRecords)),
      at_(at), count_(count)
{
}

ImportJournal::ImportJournal(const std::string &dataFile)
    : ImportJournal(JournalPathFor(dataFile), -1, 0, 0)
{
    const std::string folder = FolderOf(dataFile);
    fd_ = Retrying([&] { return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
    if (fd_ < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without nameless files (some network ones): a hidden name of its own
        // until it is committed, taken away again should the import end before.
        temporary_ = path_ + ".XXXXXX";
        fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
        if (fd_ < 0)
            temporary_.clear();
    }
    if (fd_ < 0)
        throw LastSystemError();  // the data file's folder cannot take it: the data file's error
    // Room for the header, written when the journal is committed.
    const char empty[HeaderSize] = {};
    AtPlace(path_, [&] { WriteAll(fd_, empty, HeaderSize); });
}

std::unique_ptr<ImportJournal> ImportJournal::OpenNamed(const std::string &path)
{
    const int fd = Retrying([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0 && errno == ENOENT)
        return nullptr;
    if (fd < 0)
        throw PlaceError(path, LastSystemError());
    char header[HeaderSize];
    std::size_t got = 0;
    try {
        got = AtPlace(path, [&] { return ReadUpTo(fd, header, HeaderSize); });
    } catch (...) {
        ::close(fd);
        throw;
    }
    std::unique_ptr<ImportJournal> journal(
        new ImportJournal(path, fd, GetInt64(header + 16), GetInt64(header + 24)));
    journal->named_ = true;
    if (got != HeaderSize || std::memcmp(header, Mark, sizeof Mark) != 0 || journal->at_ < 0 ||
        journal->count_ < 0)
        throw PlaceError(path, IoError(IoCode::ReadBeyondEnd));
    return journal;
}

ImportJournal::~ImportJournal()
{
    if (!temporary_.empty())
        ::unlink(temporary_.c_str());
    ::close(fd_);
}

void ImportJournal::Add(const TAddressRecord &record)
{
    // No data file could take more: the last of them would start past a seek's reach.
    if (count_ > LastReachableRecord)
        throw IoError(IoCode::OutOfReach);
    held_[used_++] = record;
    ++count_;
    if (used_ == HeldRecords)
        WriteHeld();
}

void ImportJournal::WriteHeld()
{
    AtPlace(path_, [&] { WriteAll(fd_, reinterpret_cast<const char *>(held_.get()), used_ * RecordSize); });
    used_ = 0;
}

void ImportJournal::Commit(std::int64_t at)
{
    WriteHeld();
    at_ = at;
    char header[HeaderSize] = {};
    std::memcpy(header, Mark, sizeof Mark);
    PutInt64(at_, header + 16);
    PutInt64(count_, header + 24);
    AtPlace(path_, [&] {
        if (Retrying([&] { return ::pwrite(fd_, header, HeaderSize, 0); }) != static_cast<ssize_t>(HeaderSize))
            throw LastSystemError();
        if (Retrying([&] { return ::fdatasync(fd_); }) != 0)
            throw LastSystemError();
        if (temporary_.empty()) {
            // A nameless file is given its name through its entry in /proc.
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW) != 0)
                throw LastSystemError();
        } else {
            if (::rename(temporary_.c_str(), path_.c_str()) != 0)
                throw LastSystemError();
            temporary_.clear();
        }
        named_ = true;
        SyncFolder(FolderOf(path_));
    });
}

void ImportJournal::Remove()
{
    if (!named_)
        return;
    AtPlace(path_, [&] {
        if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
            throw LastSystemError();
        // The folder is not synced for the name's going: should a power cut bring the journal
        // back, its records are all in the file, and the next command only removes it again.
        named_ = false;
    });
}

void ImportJournal::Replay(const std::function<void(std::span<const TAddressRecord>)> &take)
{
    if (!named_)
        WriteHeld();
    if (::lseek(fd_, HeaderSize, SEEK_SET) != static_cast<off_t>(HeaderSize))
        throw PlaceError(path_, LastSystemError());

    std::vector<TAddressRecord> batch(ReplayRecords);
    for (std::int64_t left = count_; left > 0;) {
        const std::size_t size = static_cast<std::size_t>(std::min<std::int64_t>(left, ReplayRecords));
        const std::size_t bytes = size * RecordSize;
        if (AtPlace(path_, [&] { return ReadUpTo(fd_, reinterpret_cast<char *>(batch.data()), bytes); }) != bytes)
            throw PlaceError(path_, IoError(IoCode::ReadBeyondEnd));  // shorter than its header says
        take({batch.data(), size});
        left -= static_cast<std::int64_t>(size);
    }
}

}  // namespace kovirda::data
