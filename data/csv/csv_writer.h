#pragma once
// Records as CSV (RFC 4180): UTF-8 (with a byte order mark if asked) or Windows-1250, CRLF after
// every row, a field in quotes when it holds the delimiter, a quote, CR or LF, or any of the
// separators spreadsheets try together (comma, semicolon, tab), with its quotes doubled.

#include <string>
#include <string_view>

#include "data/csv/cp1250_csv.h"
#include "data/common/output_stream.h"
#include "storage/address_record.h"

namespace kovirda::data {

// A UTF-8 text as one field: as it is, or in quotes.
[[nodiscard]] std::string CsvField(std::string_view utf8, char delimiter);
// The header row, without its line end.
[[nodiscard]] std::string CsvHeader(char delimiter);

struct CsvStyle {
    char Delimiter = ',';
    CsvEncoding Encoding = CsvEncoding::Utf8;
    bool ByteOrderMark = false;  // UTF-8 only
};

class CsvWriter {
public:
    CsvWriter(OutputStream &out, const CsvStyle &style);

    // The byte order mark if asked for, and the captions of the five fields.
    void WriteHeader();
    // The four texts as the window shows them, and the salary in decimal.
    void WriteRecord(const TAddressRecord &record);

private:
    void AppendField(std::string_view stored);

    OutputStream &out_;
    CsvStyle style_;
    std::string row_;  // the row being written, kept for its room
};

}  // namespace kovirda::data
