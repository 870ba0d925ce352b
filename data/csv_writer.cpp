#include "data/csv_writer.h"

#include <charconv>

#include "data/decimal.h"

#include "rules/field_captions.h"

namespace kovirda::data {
namespace {

// The longest row: four fields of 80 stored bytes each, every one three bytes of UTF-8 or a
// doubled quote, in quotes; an 11-character salary; delimiters and the line end.
constexpr std::size_t MostRowBytes = 4 * (ShownUtf8::Room(80) + 2) + 11 + 4 + 2;

}  // namespace

std::string CsvField(std::string_view utf8, char delimiter)
{
    if (utf8.find_first_of(std::string{'"', '\r', '\n', delimiter}) == std::string_view::npos)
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

CsvWriter::CsvWriter(OutputStream &out, char delimiter)
    : out_(out), delimiter_(delimiter), utf8_(std::string{'"', '\r', '\n', delimiter})
{
}

void CsvWriter::WriteHeader()
{
    out_.Write(CsvHeader(delimiter_) + "\r\n");
}

// Inlined into WriteRecord: a call a field costs as much as writing a short one.
[[gnu::always_inline]] inline char *CsvWriter::WriteStored(std::string_view stored, char *out) const
{
    bool plain = true;
    char *end = utf8_.Write(stored, out, plain);
    if (plain)
        return end;
    // A zero byte ends what the window shows; the rest may still need no quotes.
    const std::string_view shown = ShownUtf8::Shown(stored);
    end = utf8_.Write(shown, out, plain);
    return plain ? end : WriteQuoted(shown, out);
}

void CsvWriter::WriteRecord(const TAddressRecord &record)
{
    WriteRow(PaddedRecord(record).Get());
}

void CsvWriter::WriteRecords(std::span<const TAddressRecord> records)
{
    // Each record but the last is followed by the next one, which may be read past its texts.
    for (std::size_t i = 0; i + 1 < records.size(); ++i)
        WriteRow(records[i]);
    if (!records.empty())
        WriteRecord(records.back());
}

void CsvWriter::WriteRow(const TAddressRecord &record)
{
    char *out = out_.Reserve(MostRowBytes);
    out = WriteStored(record.Name.Text(), out);
    *out++ = delimiter_;
    out = WriteStored(record.City.Text(), out);
    *out++ = delimiter_;
    out = WriteStored(record.Address.Text(), out);
    *out++ = delimiter_;
    out = WriteStored(record.Phone.Text(), out);
    *out++ = delimiter_;
    out = WriteDecimal(record.Salary.Get(), out);
    *out++ = '\r';
    *out++ = '\n';
    out_.Commit(out);
}

char *CsvWriter::WriteQuoted(std::string_view shown, char *out) const
{
    *out++ = '"';
    for (const char byte : shown) {
        if (byte == '"')
            *out++ = '"';
        out = utf8_.WriteOne(static_cast<unsigned char>(byte), out);
    }
    *out++ = '"';
    return out;
}

}  // namespace kovirda::data
