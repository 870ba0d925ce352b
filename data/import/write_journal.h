#pragma once
// An import's composed records, held beside the data file (in the folder of the file itself,
// symbolic links followed, so on the same disk) until every one of them is in it. While rows
// are composed the journal has no name, so a refused row or an import stopped then leaves
// nothing behind. Once every row is composed and the append lock is held, Commit names it
// (".adatok.dat.journal" beside "adatok.dat") with a header naming the data file by what it
// holds (a checksum of the records just before the place, never device or inode numbers, which
// change when a USB stick or a network share is mounted again), the record count the records go
// at and the stray bytes that were there, and makes it durable; then the records are appended. Should the append be stopped in any way, even by
// a power cut, the next command of the data tool finds the named journal and finishes the
// import (journal_recovery.h). Remove takes the name away, durably, once the records are on
// the disk or the append was undone.
//
// A replace's journal is the same, its records going at record 0 and the file cut after them;
// it names the file by each old record's checksum, kept after its own records.
// A composed record is mostly zero bytes, so it is kept packed: each text's length and
// characters, then the salary and the bytes after it; a record with anything but zero bytes past
// a text is kept whole. Journals of the third format are still read; they name the file by its
// device and inode.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "storage/address_record.h"
#include "storage/data_file.h"
#include "system/file_system.h"

namespace kovirda::data {

// A checksum of `size` bytes, which names records in a journal.
[[nodiscard]] std::uint64_t RecordsChecksum(const char *bytes, std::size_t size);

// A file at the journal's name that is no journal, or one cut short.
class NotAJournal : public std::runtime_error {
public:
    NotAJournal() : std::runtime_error("not a journal") {}
};

// Appends to `sums` the checksum of each whole record in `bytes`, as a replace's journal names
// the old records by them: eight bytes each.
void OldRecordChecksums(const char *bytes, std::size_t size, std::string &sums);

class WriteJournal {
public:
    // A nameless journal in the folder of the file `dataFile` leads to.
    explicit WriteJournal(const std::string &dataFile);
    // A journal only to read back, never committed: in the temporary folder, so that a dry run
    // needs no room beside the data file.
    static std::unique_ptr<WriteJournal> Scratch();
    // Opens the named journal at `path` to read it back; nullptr where there is none. A file
    // that is no journal raises NotAJournal; one that cannot be read, PlaceError.
    static std::unique_ptr<WriteJournal> OpenNamed(const std::string &path);
    WriteJournal(const WriteJournal &) = delete;
    WriteJournal &operator=(const WriteJournal &) = delete;
    ~WriteJournal();

    void Add(const TAddressRecord &record);
    [[nodiscard]] std::int64_t Count() const { return count_; }
    // Where the records go in the data file: a record number.
    [[nodiscard]] std::int64_t At() const { return at_; }
    // The data file it was made for, in the third format, which named it by device and inode;
    // nothing otherwise.
    [[nodiscard]] const std::optional<FileIdentity> &DataFile() const { return dataFile_; }
    // Whether it names its file by what the file holds (the fourth format).
    [[nodiscard]] bool NamesByContent() const;
    // For an import: whether `file` holds the records it was made to follow (its device and inode,
    // in the third format, which names them). For a replace, only the third format's check: its
    // old records are checked place by place (OldChecksums).
    [[nodiscard]] bool FollowsRecordsOf(RecordFile &file) const;
    // A replace's file, as it was: its record count, and the checksums of its records from
    // `from`, as many as `into` holds (RecordsChecksum of each record's bytes).
    [[nodiscard]] std::int64_t OldCount() const { return oldCount_; }
    void OldChecksums(std::int64_t from, std::span<std::uint64_t> into);
    // The stray bytes after the last whole record when the import began, which its first record
    // overwrites; for a replace of the fourth format, those after the old file's last record.
    [[nodiscard]] const std::string &Fragment() const { return fragment_; }
    [[nodiscard]] const std::string &Path() const { return path_; }
    // The record count the file is cut to once the records are in: for an import, no cut.
    [[nodiscard]] std::int64_t CutTo() const { return cutTo_; }
    // Whether the records replace every record the file held (from record 0, then the cut).
    [[nodiscard]] bool Replaces() const { return replaces_; }

    // For a replace, before its commit: checksums of the old file's records from its start, as
    // OldRecordChecksums gives them, worked out anyway for another purpose, so that the commit
    // takes them from here rather than reading the file again. No record may be added after.
    void TakeOldChecksums(const char *sums, std::size_t size);

    // Gives the journal its name beside `file`, its header saying the records go at record `at`
    // of that very file (or, with `replaces`, replace its records), and makes both durable.
    void Commit(RecordFile &file, std::int32_t at, bool replaces = false);
    // Takes the name away, durably: the records are all in the data file, or none are.
    void Remove();

    // Hands every record added back in order, a few hundred at a time.
    void Replay(const std::function<void(std::span<const TAddressRecord>)> &take);

private:
    WriteJournal(std::string path, Descriptor fd);
    void WriteHeld();
    void WriteOldChecksums(RecordFile &file);
    [[nodiscard]] int Fd() const { return file_ ? file_->Fd() : fd_.Get(); }

    std::string path_;  // the name it has or will have, for error texts
    std::unique_ptr<NewFile> file_;  // while it is made
    Descriptor fd_;                  // read back from its name
    std::optional<FileIdentity> dataFile_;
    std::string fragment_;
    std::size_t headerSize_ = 0;
    std::unique_ptr<char[]> held_;  // packed records not yet written
    std::size_t used_ = 0;
    std::int64_t at_ = 0, count_ = 0, cutTo_ = 0;
    std::int64_t end_ = 0;  // bytes written
    WritingBehind behind_;
    std::int64_t before_ = 0;  // records before the place that name an import's file
    std::uint64_t beforeSum_ = 0;
    std::int64_t oldCount_ = 0, oldSumsAt_ = 0;  // a replace's old records, and where their checksums are
    std::int64_t oldTaken_ = -1;  // old records whose checksums TakeOldChecksums wrote; -1 before any
    bool named_ = false, replaces_ = false;
};

}  // namespace kovirda::data
