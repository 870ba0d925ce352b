#pragma once
// `kovirda-data import`: rows of CSV or of a spreadsheet appended to the data file, every one
// or none.

#include <string>

#include "data/file_format.h"
#include "data/output_stream.h"

namespace kovirda::data {

struct ImportRequest {
    std::string Csv;       // a path, or "-" for standard input
    std::string DataFile;
    char Delimiter = ',';
    FileFormat Format = FileFormat::Csv;  // CSV, .xlsx or .ods
};

// Composes every row; if any is refused, reports each as "line N: MESSAGE" on `errors` and
// returns 1 without touching the data file. Otherwise appends them all at the record count
// under the append lock, syncs once, writes how many to `out` and returns 0. I/O errors raise.
int Import(const ImportRequest &request, OutputStream &out, OutputStream &errors);

}  // namespace kovirda::data
