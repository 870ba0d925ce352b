#pragma once
// `kovirda-data import`: rows of CSV or of a spreadsheet appended to the data file, every one
// or none.

#include <string>

#include "data/csv/cp1250_csv.h"
#include "data/file_format.h"
#include "data/common/output_stream.h"

namespace kovirda::data {

struct ImportRequest {
    std::string Csv;       // a path, or "-" for standard input
    std::string DataFile;
    char Delimiter = ',';
    CsvEncoding Encoding = CsvEncoding::Utf8;
    bool Strict = false;       // a row whose texts storing would change is refused
    bool SkipRefused = false;  // refused rows are left out rather than refusing the import
    FileFormat Format = FileFormat::Csv;  // CSV, .xlsx or .ods
};

// Composes every row; if any is refused, reports each as "line N: MESSAGE" on `errors` and
// returns 1 without touching the data file (unless SkipRefused). Otherwise appends the rows
// composed at the record count under the append lock, syncs once, writes how many to `out`,
// then a warning on `errors` for each text storing changed, and returns 0. I/O errors raise,
// those of the data file naming it.
int Import(const ImportRequest &request, OutputStream &out, OutputStream &errors);

}  // namespace kovirda::data
