#include "data/jsonl_writer.h"

#include "data/shown_utf8.h"

namespace kovirda::data {

void JsonLinesWriter::WriteRecord(std::int64_t index, const TAddressRecord &record)
{
    line_ = R"({"index":)" + std::to_string(index);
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
    for (const char c : Shown(stored)) {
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
            if (byte < 0x20) {
                line_ += "\\u00";
                line_ += Hex[byte >> 4];
                line_ += Hex[byte & 0xF];
            } else {
                AppendUtf8(byte, line_);
            }
        }
    }
}

}  // namespace kovirda::data
