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

}  // namespace

std::string CsvField(std::string_view utf8, char delimiter)
{
    if (!NeedsQuotes(utf8, delimiter))
        return std::string(utf8);
    std::string quoted = "\"";
    for (const char c : utf8) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + '"';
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
    const std::string_view shown = Shown(stored);
    const bool quoted = NeedsQuotes(shown, style_.Delimiter);
    if (quoted)
        row_ += '"';
    for (const char byte : shown) {
        if (byte == '"')
            row_ += '"';
        if (style_.Encoding == CsvEncoding::Utf8)
            AppendUtf8(static_cast<unsigned char>(byte), row_);
        else
            row_ += byte;  // the stored byte is already Windows-1250
    }
    if (quoted)
        row_ += '"';
    row_ += style_.Delimiter;
}

}  // namespace kovirda::data
