#include "data/vcard/vcard_writer.h"

#include "data/common/phone_digits.h"
#include "data/common/shown_utf8.h"
#include "data/vcard/name_uuid.h"
#include "rules/utf8.h"

namespace kovirda::data {
void VcardWriter::WriteRecord(const TAddressRecord &record)
{
    const bool v4 = version_ == VcardVersion::V4;
    card_ = v4 ? "BEGIN:VCARD\r\nVERSION:4.0\r\n" : "BEGIN:VCARD\r\nVERSION:3.0\r\n";
    const std::string_view name = ShownPart(record.Name.Text());
    Begin("FN:");
    // RFC 6350's text has no \; (ical.js keeps its backslash); RFC 2426's text has it and wants it.
    AddEscaped(name, !v4);
    End();
    // One space parts family and given name; any other name cannot be split with certainty.
    const std::size_t space = name.find(' ');
    const bool twoWords = space != std::string_view::npos && space > 0 && space + 1 < name.size() &&
                          name.find(' ', space + 1) == std::string_view::npos;
    Begin("N:");
    AddEscaped(twoWords ? name.substr(0, space) : name);
    AddPlain(";");
    if (twoWords)
        AddEscaped(name.substr(space + 1));
    AddPlain(";;;");
    End();
    Begin("ADR;TYPE=home:;;");
    AddEscaped(ShownPart(record.Address.Text()));
    AddPlain(";");
    AddEscaped(ShownPart(record.City.Text()));
    AddPlain(";;;");
    End();
    // 3.0: untyped, which is voice by default there, and the only voice telephone abook takes
    // (it drops TYPE=voice). 4.0 has no default type, and its readers take TYPE=voice.
    Begin(v4 ? "TEL;VALUE=text;TYPE=voice:" : "TEL:");
    AddEscaped(ShownPart(record.Phone.Text()));
    End();
    Begin("UID:urn:uuid:");
    AddPlain(UidOf(record));
    End();
    if (withSalary_) {
        Begin(SalaryProperty);
        AddPlain(":" + std::to_string(record.Salary.Get()));
        End();
    }
    card_ += "END:VCARD\r\n";
    out_.Write(card_);
}

void VcardWriter::Begin(std::string_view head)
{
    line_.assign(head);
}

void VcardWriter::AddPlain(std::string_view ascii)
{
    line_ += ascii;
}

std::string VcardWriter::UidOf(const TAddressRecord &record)
{
    std::string key;
    for (const char byte : ShownPart(record.Name.Text())) {
        if (byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n') {
            if (!key.empty() && key.back() != ' ')
                key += ' ';
        } else {
            AppendUtf8(static_cast<unsigned char>(byte), key);
        }
    }
    if (!key.empty() && key.back() == ' ')
        key.pop_back();
    key += '\n' + PhoneDigits(ShownPart(record.Phone.Text()));
    return UuidText(NameUuid(key));
}

void VcardWriter::AddEscaped(std::string_view stored, bool component)
{
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const char byte = stored[i];
        switch (byte) {
        case '\\': line_ += "\\\\"; break;
        case ',': line_ += "\\,"; break;
        case ';': line_ += component ? "\\;" : ";"; break;
        case '\n': line_ += "\\n"; break;
        case '\r':
            // A vCard has no escape for CR: a line end in any form is a new line ("\n").
            line_ += "\\n";
            if (i + 1 < stored.size() && stored[i + 1] == '\n')
                ++i;
            break;
        default: AppendUtf8(static_cast<unsigned char>(byte), line_);
        }
    }
}

void VcardWriter::End()
{
    // 75 octets a line, a continuation line's leading space among them; a character's UTF-8
    // bytes are never parted.
    constexpr std::size_t Most = 75;
    std::size_t from = 0, room = Most;
    while (line_.size() - from > room) {
        std::size_t cut = from + room;
        while (IsUtf8Continuation(static_cast<unsigned char>(line_[cut])))
            --cut;
        card_.append(line_, from, cut - from);
        card_ += "\r\n ";
        from = cut;
        room = Most - 1;
    }
    card_.append(line_, from, std::string::npos);
    card_ += "\r\n";
}

}  // namespace kovirda::data
