#pragma once
// `kovirda-data import`: the rows of any source appended to the data file, every one or none.

#include <memory>
#include <string>

#include "data/common/output_stream.h"
#include "data/common/row_source.h"
#include "data/import/write_journal.h"
#include "data/import/write_report.h"

namespace kovirda::data {

struct ImportOptions {
    // A row whose texts storing or the source would change is refused, and so is a part of the
    // input that would be left out (a worksheet without the header).
    bool Strict = false;
    bool SkipRefused = false;  // refused rows are left out rather than refusing the import
    // A row whose record equals a stored one or an earlier row's is left out.
    bool SkipDuplicates = false;
    // A row the composing rule refuses that is exactly a stored record as exported (no name or
    // no telephone) keeps that record: replace.
    bool KeepStoredRows = false;
};

// Every row composed into a journal for `dataFile`, each refused one reported; once a row is
// refused, the rows after it are only checked, unless refused rows are to be left out. The
// journal is made once the source hands over a row it could read, so that an input that is not
// what it should be (its header, to begin with) is reported whatever the data file; nullptr
// when no row was taken.
// With `scratch`, the journal is one only to read back (WriteJournal::Scratch).
std::unique_ptr<WriteJournal> ComposeRows(RowSource &rows, const std::string &dataFile, ImportOptions options,
                                           WriteReport &report, bool scratch = false);

// Composes every row of `rows`; if any is refused, reports each as "line N: MESSAGE" on
// `errors` and returns 1 without touching the data file (unless SkipRefused). Otherwise appends
// the rows composed at the record count under the append lock, syncs once (with no row to add,
// it neither opens nor creates the data file), writes how many to `out`, then the warnings about
// the rows taken on `errors`, and returns 0; 1 where every row was refused and left out. I/O errors raise, those of the data file naming it.
int Import(RowSource &rows, const std::string &dataFile, ImportOptions options, OutputStream &out,
           OutputStream &errors);

}  // namespace kovirda::data
