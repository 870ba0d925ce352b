#pragma once
// An import stopped during its append (killed, logged out, a power cut) leaves its journal
// beside the data file. Every command of the data tool looks for one first and finishes the
// import, so that its records are all there or none are.

#include <stdexcept>
#include <string>

#include "data/common/output_stream.h"
#include "storage/data_file.h"

namespace kovirda::data {

// A journal that cannot be finished: the file holds something else where its records go.
class JournalConflict : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// With the append lock held on `file` (the data file at `dataFile`): finishes the import whose
// journal lies beside it, if any, and says so on `errors`. Where the records' places hold only
// the journal's records or zero bytes (what a stopped append or a power cut leaves), the
// journal's records are written there, synced, and the journal removed. Where anything else
// lies there, nothing changes and JournalConflict says where.
void FinishInterruptedImport(RecordFile &file, const std::string &dataFile, OutputStream &errors);

// The same for a command about to read or write `dataFile`: only when a journal is there, and
// only when no import is still running on the file (its append lock is free).
void FinishInterruptedImport(const std::string &dataFile, OutputStream &errors);

}  // namespace kovirda::data
