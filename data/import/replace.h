#pragma once
// `kovirda-data replace`: the data file's records become exactly the rows of a source, in their
// order, every one or none: an edited export put back.

#include <string>

#include "data/common/output_stream.h"
#include "data/common/row_source.h"

namespace kovirda::data {

struct ReplaceOptions {
    bool Strict = false;  // a row whose texts storing would change is refused
    bool DryRun = false;  // says what would change, and writes nothing
    // The source has no header row, so an empty input may be a mistake rather than the wish to
    // remove every record: it is refused.
    bool NoHeader = false;
    // Records may be removed, all of them or more than half: otherwise such a replace is refused.
    bool AllowRemoval = false;
    bool WithSalary = false;  // --dry-run lists the salaries too
};

// Composes every row of `rows`; if any is refused, reports each as import does and returns 1
// without touching the data file. Otherwise, under the append lock, compares the records with
// those stored by content (record_changes.h); refuses, returning 1, a replace that would remove
// all of them or more than half unless AllowRemoval; keeps the file as it is in its backup
// (backup.h), commits a journal of the records, writes them from record 0, cuts the file after
// them and syncs once; then writes the comparison to `out`, the warnings about the rows on
// `errors`, and returns 0. A replace that would leave every byte as it is writes nothing. No file is made
// where none was and no record is to be stored. An input with no row removes every record: every
// source refuses an input without its header row (or, for vCard, without a card), so it is
// only ever meant; with no header row to tell, it is refused. I/O errors raise.
int Replace(RowSource &rows, const std::string &dataFile, ReplaceOptions options, OutputStream &out,
            OutputStream &errors);

}  // namespace kovirda::data
