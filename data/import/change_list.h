#pragma once
// replace --dry-run: each record a replace would not keep, a line each, with the old and new
// texts of a changed one ("record 5 changed: Telefon '06301234567' → '6301234567'").

#include <vector>

#include "data/common/output_stream.h"
#include "data/import/record_changes.h"
#include "storage/data_file.h"

namespace kovirda::data {

class WriteJournal;

// Writes `listed` (in the order of the file after the replace) to `out`, reading the records
// from `file` (closed where there is none) and `journal` (nullptr where there is no row); the
// salary only `withSalary`.
void WriteChangeList(const std::vector<Change> &listed, RecordFile &file, WriteJournal *journal, bool withSalary,
                     OutputStream &out);

}  // namespace kovirda::data
