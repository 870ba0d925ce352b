/*
 * Builds each record as one JSON object in a reused string and hands the finished line to the
 * output at once. Stored Windows-1250 bytes become UTF-8 or JSON escapes on the way.
 */
#include "data/jsonl_writer.h"

#include "data/common/shown_utf8.h"
#include "rules/utf8.h"

namespace kovirda::data {

void JsonLinesWriter::WriteRecord(std::int64_t index, const TAddressRecord &record)
{
    line_ = R"({"index":)" + std::to_string(index);
    // Each key piece also closes the quoted text before it, so the order of these calls matters;
    // the salary piece closes the phone and, being a number, opens no quote.
    AppendText(R"(,"name":")", record.Name.Text());
    AppendText(R"(","city":")", record.City.Text());
    AppendText(R"(","address":")", record.Address.Text());
    AppendText(R"(","phone":")", record.Phone.Text());
    line_ += R"(","salary":)" + std::to_string(record.Salary.Get()) + "}\n";
    out_.Write(line_);
}

void JsonLinesWriter::AppendText(std::string_view key, std::string_view stored)
{
    static constexpr char Hex[] = "0123456789ABCDEF";
    line_ += key;
    for (const char c : ShownPart(stored)) {
        // Plain char may be signed, and a byte from 0x80 up would then turn negative.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': line_ += "\\\""; break;
        case '\\': line_ += "\\\\"; break;
        case '\b': line_ += "\\b"; break;
        case '\f': line_ += "\\f"; break;
        case '\n': line_ += "\\n"; break;
        case '\r': line_ += "\\r"; break;
        case '\t': line_ += "\\t"; break;
        default:
            // Control characters, C1's among them (the five bytes Windows-1250 leaves undefined),
            // and DEL are written as escapes, so no line holds a character that does not show.
            if (const char32_t point = Cp1250ToUnicode(byte); IsControlCharacter(point)) {
                line_ += "\\u00";
                line_ += Hex[point >> 4];
                line_ += Hex[point & 0xF];
            } else {
                AppendUtf8(byte, line_);
            }
        }
    }
}

}  // namespace kovirda::data
