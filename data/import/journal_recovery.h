#pragma once
// An import stopped during its append, or a replace during its writes (killed, logged out, a
// power cut), leaves its journal beside the data file. Every command of the data tool looks for
// one first and finishes it, so that an import's records are all there or none are, and a
// replace leaves the new records, never a mix of old and new.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "data/common/output_stream.h"
#include "storage/data_file.h"

namespace kovirda::data {

// A journal that cannot be finished: the file holds something else where its records go, the
// journal belongs to another file, or it is no journal. Nothing was changed.
class JournalConflict : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// With the append lock held on `file` (the data file at `dataFile`): finishes the import whose
// journal lies beside it, if any, and says so on `errors`. Byte by byte, the records' places
// may hold the journal's bytes, zeros, or in the first record the stray bytes that were there
// before (what a stopped append or a power cut leaves): then the journal's records are written
// there, synced, and the journal removed. Anything else there, a journal made for another file,
// or one that is none: nothing changes and JournalConflict says why. A replace's journal is
// finished whatever the records hold: its records written from record 0, the file cut after
// them and synced.
void FinishInterruptedWrite(RecordFile &file, const std::string &dataFile, OutputStream &errors);

// What a command that writes records does first: takes the append lock on `file` (the data file at
// `dataFile`), warning on `errors` where its file system keeps none, and finishes an earlier
// import or replace.
[[nodiscard]] AppendLock LockAndFinish(RecordFile &file, const std::string &dataFile, OutputStream &errors);

// What a command that changes or removes records does next: a window shows a record by its place,
// so it must not find the file changed under it, nor shorter than the record it shows. Waits a
// few seconds for the windows open on `file` to close, and raises `refusal` where one stays.
void KeepWindowsAway(RecordFile &file, const std::string &refusal);

// Takes the journal's name away once its records are on the disk; should that fail, the next
// command finds the records there and removes it, so a warning is all.
class WriteJournal;
void RemoveJournal(WriteJournal &journal, OutputStream &errors);

// The same for a command about to read `dataFile`, which it never creates: only when a journal
// is there, and only when no import is still running on the file (its append lock is free).
// Where the user may only read the file, the journal is left, a warning says so, and the
// records before the journal's place are returned as those to read (none, for a replace's);
// otherwise nothing.
std::optional<std::int64_t> FinishInterruptedWrite(const std::string &dataFile, OutputStream &errors);

}  // namespace kovirda::data
