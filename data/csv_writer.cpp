/*
 * Builds CSV text in two ways. Captions already in UTF-8 are joined into the header by way of
 * CsvField, while a record's stored texts are converted byte by byte into a row buffer that is
 * cleared for each record and written out in one call. Both ways share one test for when a field
 * needs quotes.
 */
#include "data/csv_writer.h"

#include "data/shown_utf8.h"
#include "rules/field_captions.h"

namespace kovirda::data {
namespace {

bool NeedsQuotes(std::string_view text, char delimiter)
{
    // Every byte that calls for quotes is ASCII: the same in a stored text and in its UTF-8.
    return text.find_first_of(std::string{'"', '\r', '\n', delimiter}) != std::string_view::npos;
}

}  // namespace

std::string CsvField(std::string_view utf8, char delimiter)
{
    if (!NeedsQuotes(utf8, delimiter))
        return std::string(utf8);
    std::string quoted = "\"";
    for (const char c : utf8) {
        // A quote is doubled, so a"b comes out as "a""b".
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

CsvWriter::CsvWriter(OutputStream &out, char delimiter) : out_(out), delimiter_(delimiter) {}

void CsvWriter::WriteHeader()
{
    out_.Write(CsvHeader(delimiter_) + "\r\n");
}

void CsvWriter::WriteRecord(const TAddressRecord &record)
{
    row_.clear();
    AppendField(record.Name.Text());
    AppendField(record.City.Text());
    AppendField(record.Address.Text());
    AppendField(record.Phone.Text());
    // AppendField ends each text with a delimiter, so the salary must come last and adds none. The
    // order here has to match that of FieldCaptions.
    row_ += std::to_string(record.Salary.Get());
    row_ += "\r\n";
    out_.Write(row_);
}

void CsvWriter::AppendField(std::string_view stored)
{
    const std::string_view shown = Shown(stored);
    // Tested on the shown text, since that is what gets written.
    const bool quoted = NeedsQuotes(shown, delimiter_);
    if (quoted)
        row_ += '"';
    for (const char byte : shown) {
        if (byte == '"')
            row_ += '"';
        AppendUtf8(static_cast<unsigned char>(byte), row_);
    }
    if (quoted)
        row_ += '"';
    row_ += delimiter_;
}

}  // namespace kovirda::data
