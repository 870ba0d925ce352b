#pragma once
// The data file: a headerless run of 212-byte records, opened once and addressed by record number.
// Every operation but the open attempt raises IoError on failure; nothing is buffered here, so a
// record written has reached the operating system when Write returns, and the disk once Sync
// returns. The position is kept here rather than in the kernel, so a read or write is one pread
// or pwrite and a seek costs no call.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "storage/address_record.h"
#include "system/file_system.h"
#include "system/io_error.h"

namespace kovirda {

inline constexpr const char *DataFileName = "adatok.dat";

// Where an import's journal for the data file at `resolvedPath` (ResolvedPath) lies: hidden,
// beside the file itself, so that every path to one file finds the same journal.
[[nodiscard]] std::string JournalPathFor(const std::string &resolvedPath);

// Which file a descriptor is, whatever path led to it.
struct FileIdentity {
    std::uint64_t Device = 0, Inode = 0;
    bool operator==(const FileIdentity &) const = default;
};

// The last record a seek can reach: its byte offset must fit in a signed 32-bit number.
inline constexpr std::int32_t LastReachableRecord = 10'129'639;

// While it lives, no other append of ours to the same file can run: appends of this program and
// of the data tool count and write one after another. Readers and writers that do not ask for it
// are never held up.
class AppendLock {
public:
    AppendLock(AppendLock &&other) noexcept;
    AppendLock &operator=(AppendLock &&) = delete;
    ~AppendLock();

    // False where the file system refuses locks and the append goes ahead unlocked.
    [[nodiscard]] bool Held() const noexcept { return fd_ >= 0; }

private:
    friend class RecordFile;
    explicit AppendLock(int fd) noexcept : fd_(fd) {}

    int fd_;  // -1 where the file system takes no locks
};

class RecordFile {
public:
    RecordFile() = default;
    RecordFile(const RecordFile &) = delete;
    RecordFile &operator=(const RecordFile &) = delete;
    RecordFile(RecordFile &&other) noexcept;
    RecordFile &operator=(RecordFile &&other) noexcept;
    ~RecordFile();

    // Opens an existing file for reading and writing, or creates it empty where there is none
    // (also where a symbolic link points to a file yet to be made): readable and writable by its
    // owner only, with its name made durable in its folder. An existing file is never truncated
    // and its mode never changed. Anything but a regular file is refused.
    void Open(const std::string &path);
    // Opens an existing file for reading only: nothing is ever created, and every write fails.
    // A folder is refused as the read-write open refuses it, "File access denied".
    void OpenReadOnly(const std::string &path);
    // Opens an existing file for reading and writing; nothing is ever created.
    void OpenExisting(const std::string &path);
    // Opens the very file `other` has open, for reading only, through a descriptor of its own.
    void OpenReadOnlyAgain(const RecordFile &other);
    [[nodiscard]] bool IsOpen() const noexcept { return fd_ >= 0; }

    // Whole records in the file, counted from its whole size. A count past the 32-bit range
    // reads as the largest 32-bit number: far beyond the last record a seek can reach.
    [[nodiscard]] std::int32_t RecordCount() const;
    // Checks that the record's byte offset fits in a signed 32-bit number, and moves there.
    void Seek(std::int32_t record);
    // Reads the record at the position and moves past it. On a failed read `record` keeps what
    // it held.
    void Read(TAddressRecord &record);
    // Writes at the position, extending the file at its end, and moves past the record.
    void Write(const TAddressRecord &record);
    // Makes what was written survive a power cut.
    void Sync();
    // Waits until no other append of ours runs and holds the file for this one. Where the file
    // system refuses locks the append goes ahead unlocked.
    [[nodiscard]] AppendLock LockAppends();
    // The same without waiting: nothing while another append holds the file.
    [[nodiscard]] std::optional<AppendLock> TryLockAppends();
    // Says, for as long as the file stays open, that a window shows its records: a shared lock on
    // a byte far past any file, which no append takes, so imports and exports go on as ever. A
    // replace running meanwhile is waited for.
    void HoldOpenInWindow();
    // Before the file is made shorter: takes that byte for itself until the file is closed, so no
    // window opens meanwhile; false where a window held it at each of `tries` tries, `between`
    // apart. True also where the file system takes no locks.
    [[nodiscard]] bool KeepWindowsOut(int tries, std::chrono::milliseconds between);
    void Close();

    // Which file is open.
    [[nodiscard]] FileIdentity Identity() const;
    // Who may read and write it: its permission bits.
    [[nodiscard]] unsigned Permissions() const;
    // Where an import's journal for this file lies.
    [[nodiscard]] const std::string &JournalPath() const noexcept { return journal_; }
    // With the append lock held: an interrupted import's journal waits for the data tool to
    // finish it, so nothing may be written now. One look (fstatat); I/O error 1016 when it is
    // there.
    void RefuseIfWritePending() const;

    // The file's size in bytes: its whole records and any stray bytes after them.
    [[nodiscard]] std::int64_t Size() const;
    // Reads as many whole records from the position as `records` holds and the file has, and
    // moves past them; returns how many. Fewer only at the end of the file, where a stray
    // fragment shorter than a record is left unread.
    std::size_t ReadRecords(std::span<TAddressRecord> records);
    // Writes the records one after another from the position in as few calls as the system
    // allows, and moves past them. Each record must start where a seek can reach (I/O error 131
    // before anything is written otherwise); a write cut short is "Disk full". On failure the
    // position stays where it was.
    void WriteRecords(std::span<const TAddressRecord> records);
    // In a long write of records: asks the disk to start on those written since the last ask,
    // once they are a WritingBehind::Step, so that the sync at the end waits for the last ones
    // only.
    void StartWritingBehind();
    // Reads up to `size` bytes at byte `offset`, whatever records they belong to, and returns
    // how many there were; the position stays where it was.
    std::size_t ReadBytesAt(std::int64_t offset, char *into, std::size_t size);
    // Writes `size` bytes at byte `offset`, whatever records they belong to (the stray bytes
    // after the last record, put back as they were); the position stays where it was.
    void WriteBytesAt(std::int64_t offset, const char *bytes, std::size_t size);
    // Cuts the file after its first `records` records, and syncs: what a failed append left goes,
    // also from the disk.
    void CutAfter(std::int32_t records);

private:
    static int OpenOrCreate(const std::string &path, int links);
    void Opened(int fd, const std::string &path);
    void RequireOpen() const;
    void Drop() noexcept;  // closes whatever file was open, without a word

    int fd_ = -1;
    std::int64_t position_ = 0;
    WritingBehind behind_;
    std::string journal_;  // the journal's path, found when the file is opened
};

// Runs `append`, which writes after the file's first `records` records. Should it fail, the file
// is cut back to those records before the error goes on, so that a record reported as not stored
// is not left behind, half or whole. A cut-back that fails too does not hide the first error.
template <typename Append>
void CutBackOnFailure(RecordFile &file, std::int32_t records, Append append)
{
    try {
        append();
    } catch (...) {
        try {
            file.CutAfter(records);
        } catch (const IoError &) {
            // The append's own failure is the one the user must read.
        }
        throw;
    }
}

}  // namespace kovirda
