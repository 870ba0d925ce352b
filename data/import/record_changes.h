#pragma once
// What a replace changes, record by record as the user sees them (storage/same_record.h), matched
// in order the way diff matches lines: a row deleted in the sheet reads "removed 1", one inserted
// "added 1", one edited "changed 1", a sort "moved N".
//
// A changed record is one whose name or telephone stays (SamePerson); a record in the place of
// another with neither alike reads removed, and the new one added.
//
// Memory stays bounded: the records alike at the start and at the end are found as they are
// read, a first pass that keeps nothing; only those between are held, sixteen bytes of each (its
// key and place, and the person's key), for the second. Where more than MatchedWindow records on
// either side lie between, they are compared place by place instead, as they are read.

#include <cstdint>
#include <memory>
#include <vector>

#include "storage/address_record.h"
#include "storage/data_file.h"

namespace kovirda::data {

class WriteJournal;

inline constexpr std::int64_t MatchedWindow = 262'144;
inline constexpr std::size_t MostUnchangedRuns = 65'536;

struct RecordCounts {
    std::int64_t Kept = 0, Moved = 0, Changed = 0, Added = 0, Removed = 0;
};

// One record that is not kept, numbered from 0: its place in the file before (Old) and after
// (New) the replace; -1 where it has none.
struct Change {
    enum class Kind { Moved, Changed, Added, Removed } What;
    std::int64_t Old = -1, New = -1;
};

// A new record whose telephone lost its leading zeros in a spreadsheet (PhoneLostItsZeros), and
// the stored record at the same place, or at the same distance from the end.
struct PhoneFix {
    std::int64_t New = 0, Old = 0;
};

// Records [From, To), numbered from 0, whose bytes the file holds already at their place.
struct UnchangedRun {
    std::int64_t From = 0, To = 0;
};

struct Comparison {
    RecordCounts Counts;
    // Where the write may leave the file as it is: the longer runs of records whose bytes stay,
    // as many as MostUnchangedRuns; a record in none of them is written.
    std::vector<UnchangedRun> Unchanged;
    std::vector<Change> Listed;  // every record not kept, in the order of the file after, when asked
    bool Identical = false;      // the file's bytes would stay exactly as they are
    std::uint64_t NewDigest = 0; // FileDigest of the file as the replace leaves it
    std::int64_t NewSize = 0;    // its size in bytes
    std::vector<PhoneFix> PhoneFixes;
};

// Compares the journal's records (none where it is nullptr) with those of `file` (none where it
// is closed); with `list`, each record not kept is listed too.
[[nodiscard]] Comparison CompareRecords(RecordFile &file, WriteJournal *journal, bool list);

// A 64-bit digest of a run of bytes, whatever pieces they come in: tells whether a file is still
// as a replace left it. XXH3, which keeps up with the disk.
class FileDigest {
public:
    FileDigest();
    FileDigest(const FileDigest &) = delete;
    FileDigest &operator=(const FileDigest &) = delete;
    ~FileDigest();

    void Add(const char *bytes, std::size_t size);
    [[nodiscard]] std::uint64_t Value() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The digest of the whole of `file`, read from its start.
[[nodiscard]] std::uint64_t DigestOf(RecordFile &file);

}  // namespace kovirda::data
