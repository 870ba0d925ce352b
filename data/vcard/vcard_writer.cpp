#include "data/vcard/vcard_writer.h"

#include "data/common/phone_digits.h"
#include "data/common/shown_utf8.h"
#include "data/vcard/name_uuid.h"

namespace kovirda::data {
namespace {

// Where a key's search starts in a table of `size` slots (a power of two): its bits mixed, as a
// UUID's version and variant bits are the same in every key.
std::size_t Slot(std::uint64_t key, std::size_t size)
{
    key ^= key >> 31;
    key *= 0x9e3779b97f4a7c15ULL;
    key ^= key >> 29;
    return static_cast<std::size_t>(key) & (size - 1);
}

}  // namespace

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
    // TYPE=voice: abook takes a telephone by its TYPE alone.
    Begin(v4 ? "TEL;VALUE=text;TYPE=voice:" : "TEL;TYPE=voice:");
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
    std::array<std::uint8_t, 16> uuid = NameUuid(key);
    std::uint64_t part = 0;
    for (std::size_t i = 0; i < 8; ++i)
        part = part << 8 | uuid[i];
    if (const std::uint32_t count = Counted(part); count > 1)
        uuid = NameUuid(key + '\n' + std::to_string(count));
    return UuidText(uuid);
}

std::uint32_t VcardWriter::Counted(std::uint64_t key)
{
    // Open addressing in a table kept at most half full: a million cards take 16 MB, and no
    // allocation of their own.
    if (2 * (used_ + 1) > slots_.size()) {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> old(std::max<std::size_t>(1024, 2 * slots_.size()));
        old.swap(slots_);
        for (const auto &slot : old) {
            if (slot.second == 0)
                continue;
            std::size_t at = Slot(slot.first, slots_.size());
            while (slots_[at].second != 0)
                at = (at + 1) & (slots_.size() - 1);
            slots_[at] = slot;
        }
    }
    std::size_t at = Slot(key, slots_.size());
    while (slots_[at].second != 0 && slots_[at].first != key)
        at = (at + 1) & (slots_.size() - 1);
    if (slots_[at].second == 0) {
        slots_[at].first = key;
        ++used_;
    }
    return ++slots_[at].second;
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
        while ((static_cast<unsigned char>(line_[cut]) & 0xC0) == 0x80)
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
