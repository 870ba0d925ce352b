#pragma once
// `kovirda-data export`: every record of the data file, in file order, on standard output or in
// a file of its own.

#include <cstdint>
#include <string>

#include "data/csv/cp1250_csv.h"
#include "data/common/file_format.h"
#include "data/common/output_stream.h"
#include "data/vcard/vcard_writer.h"

namespace kovirda::data {

struct ExportRequest {
    std::string DataFile;
    FileFormat Format = FileFormat::Csv;
    char Delimiter = ',';
    CsvEncoding Encoding = CsvEncoding::Utf8;
    bool ByteOrderMark = false;
    std::string Output;  // the file to write; standard output when empty (CSV, JSON Lines, vCard)
    bool WithSalary = false;  // vCard: the salary too, which contacts otherwise leave out
    VcardVersion Version = VcardVersion::V3;  // vCard: 3.0 unless 4.0 is asked for
    std::int64_t Records = -1;  // at most this many records from the start; -1 for all
};

// Opens the data file for reading only (it is never created) and writes its whole records, as
// many as it held when opened; a stray fragment after them is left out. A file named by
// `Output` takes the target's place only once complete. I/O errors raise, those of the data
// file naming it. A vCard leaves out the records of zero bytes only (which "Kiírás" stores
// from empty edits), and says so on `errors`.
void Export(const ExportRequest &request, OutputStream &out, OutputStream &errors);

}  // namespace kovirda::data
