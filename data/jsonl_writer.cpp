#include "data/jsonl_writer.h"

#include <charconv>

#include "data/decimal.h"
#include <cstring>
#include <string>

namespace kovirda::data {
namespace {

// Every text written escaped at its worst (six bytes a control character), the keys, an index
// of up to 20 digits and an 11-character salary.
constexpr std::size_t MostLineBytes = 4 * (6 * 80 + 16) + 128 + 20 + 11;

// Control characters below U+0020, the quote and the backslash are written escaped.
std::string Escaped()
{
    std::string special = "\"\\";
    for (char c = 1; c < 0x20; ++c)
        special += c;
    return special;
}

char *Put(std::string_view text, char *out)
{
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

}  // namespace

JsonLinesWriter::JsonLinesWriter(OutputStream &out) : out_(out), utf8_(Escaped()) {}

void JsonLinesWriter::WriteRecord(std::int64_t index, const TAddressRecord &record)
{
    WriteLine(index, PaddedRecord(record).Get());
}

void JsonLinesWriter::WriteRecords(std::int64_t firstIndex, std::span<const TAddressRecord> records)
{
    // Each record but the last is followed by the next one, which may be read past its texts.
    for (std::size_t i = 0; i + 1 < records.size(); ++i)
        WriteLine(firstIndex + static_cast<std::int64_t>(i), records[i]);
    if (!records.empty())
        WriteRecord(firstIndex + static_cast<std::int64_t>(records.size()) - 1, records.back());
}

void JsonLinesWriter::WriteLine(std::int64_t index, const TAddressRecord &record)
{
    char *out = out_.Reserve(MostLineBytes);
    out = Put(R"({"index":)", out);
    out = std::to_chars(out, out + 20, index).ptr;
    out = WriteText(R"(,"name":")", record.Name.Text(), out);
    out = WriteText(R"(","city":")", record.City.Text(), out);
    out = WriteText(R"(","address":")", record.Address.Text(), out);
    out = WriteText(R"(","phone":")", record.Phone.Text(), out);
    out = Put(R"(","salary":)", out);
    out = WriteDecimal(record.Salary.Get(), out);
    out = Put("}\n", out);
    out_.Commit(out);
}

char *JsonLinesWriter::WriteText(std::string_view key, std::string_view stored, char *out) const
{
    out = Put(key, out);
    bool plain = true;
    char *end = utf8_.Write(stored, out, plain);
    return plain ? end : WriteEscaped(ShownUtf8::Shown(stored), out);
}

char *JsonLinesWriter::WriteEscaped(std::string_view shown, char *out) const
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    for (const char c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (!utf8_.IsSpecial(byte)) {
            out = utf8_.WriteOne(byte, out);
            continue;
        }
        *out++ = '\\';
        switch (c) {
        case '"': *out++ = '"'; break;
        case '\\': *out++ = '\\'; break;
        case '\b': *out++ = 'b'; break;
        case '\f': *out++ = 'f'; break;
        case '\n': *out++ = 'n'; break;
        case '\r': *out++ = 'r'; break;
        case '\t': *out++ = 't'; break;
        default:
            out = Put("u00", out);
            *out++ = Hex[byte >> 4];
            *out++ = Hex[byte & 0xF];
        }
    }
    return out;
}

}  // namespace kovirda::data
