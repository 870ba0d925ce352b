#include "data/csv/csv_writer.h"

#include "data/common/shown_utf8.h"
#include "rules/field_captions.h"

namespace kovirda::data {
namespace {

bool NeedsQuotes(std::string_view text, char delimiter)
{
    // Every byte that calls for quotes is ASCII: the same in a stored text and in its UTF-8.
    // Spreadsheets offer comma, semicolon and tab as separators together (LibreOffice ticks all
    // three): quoted, such a field stays one column whichever they split at.
    return text.find_first_of(std::string{'"', '\r', '\n', ',', ';', '\t', delimiter}) !=
           std::string_view::npos;
}

// Appends `text` to `out` as a CSV field: quoted where it needs it, a quote doubled, each byte
// written by `put` (which may change its encoding).
template <typename Put>
void AppendCsvField(std::string_view text, char delimiter, std::string &out, Put &&put)
{
    const bool quoted = NeedsQuotes(text, delimiter);
    if (quoted)
        out += '"';
    for (const char byte : text) {
        if (byte == '"')
            out += '"';
        put(byte);
    }
    if (quoted)
        out += '"';
}

}  // namespace

std::string CsvField(std::string_view utf8, char delimiter)
{
    std::string field;
    AppendCsvField(utf8, delimiter, field, [&](char c) { field += c; });
    return field;
}

std::string CsvHeader(char delimiter)
{
    std::string row;
    for (const std::string_view caption : FieldCaptions) {
        if (!row.empty())
            row += delimiter;
        row += CsvField(caption, delimiter);
    }
    return row;
}

CsvWriter::CsvWriter(OutputStream &out, const CsvStyle &style) : out_(out), style_(style) {}

void CsvWriter::WriteHeader()
{
    if (style_.ByteOrderMark)
        out_.Write("\xEF\xBB\xBF");
    const std::string header = CsvHeader(style_.Delimiter);
    out_.Write((style_.Encoding == CsvEncoding::Windows1250 ? Cp1250Of(header) : header) + "\r\n");
}

void CsvWriter::WriteRecord(const TAddressRecord &record)
{
    row_.clear();
    AppendField(record.Name.Text());
    AppendField(record.City.Text());
    AppendField(record.Address.Text());
    AppendField(record.Phone.Text());
    row_ += std::to_string(record.Salary.Get());
    row_ += "\r\n";
    out_.Write(row_);
}

void CsvWriter::AppendField(std::string_view stored)
{
    AppendCsvField(ShownPart(stored), style_.Delimiter, row_, [&](char byte) {
        if (style_.Encoding == CsvEncoding::Utf8)
            AppendUtf8(static_cast<unsigned char>(byte), row_);
        else
            row_ += byte;  // the stored byte is already Windows-1250
    });
    row_ += style_.Delimiter;
}

}  // namespace kovirda::data
