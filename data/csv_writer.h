#pragma once
// Records as CSV (RFC 4180): UTF-8 without a byte order mark, CRLF after every row, a field in
// quotes when it holds the delimiter, a quote, CR or LF, with its quotes doubled.

#include <string>
#include <string_view>

#include "data/output_stream.h"
#include "storage/address_record.h"

namespace kovirda::data {

// A UTF-8 text as one field: as it is, or in quotes.
[[nodiscard]] std::string CsvField(std::string_view utf8, char delimiter);
// The header row, without its line end.
[[nodiscard]] std::string CsvHeader(char delimiter);

class CsvWriter {
public:
    CsvWriter(OutputStream &out, char delimiter);

    // The captions of the five fields.
    void WriteHeader();
    // The four texts as the window shows them, and the salary in decimal.
    void WriteRecord(const TAddressRecord &record);

private:
    void AppendField(std::string_view stored);

    OutputStream &out_;
    char delimiter_;
    std::string row_;  // the row being written, kept for its room
};

}  // namespace kovirda::data
