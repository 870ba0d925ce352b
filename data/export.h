#pragma once
// `kovirda-data export`: every record of the data file, in file order, on standard output.

#include <string>

#include "data/cp1250_csv.h"
#include "data/output_stream.h"

namespace kovirda::data {

enum class ExportFormat { Csv, JsonLines };

struct ExportRequest {
    std::string DataFile;
    ExportFormat Format = ExportFormat::Csv;
    char Delimiter = ',';
    CsvEncoding Encoding = CsvEncoding::Utf8;
    bool ByteOrderMark = false;
};

// Opens the data file for reading only (it is never created) and writes its whole records, as
// many as it held when opened; a stray fragment after them is left out. I/O errors raise, those
// of the data file naming it.
void Export(const ExportRequest &request, OutputStream &out);

}  // namespace kovirda::data
