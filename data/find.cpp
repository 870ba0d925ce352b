#include "data/find.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "data/common/each_record.h"
#include "data/common/shown_utf8.h"
#include "data/common/translation.h"
#include "data/data_file_place.h"
#include "rules/field_captions.h"
#include "storage/data_file.h"

namespace kovirda::data {
namespace {

// Each Windows-1250 character folded once, so that a record is folded by looking its bytes up.
class FoldTable {
public:
    FoldTable()
    {
        for (int byte = 0; byte < 256; ++byte) {
            const Utf8Char c = Cp1250ToUtf8(static_cast<unsigned char>(byte));
            folded_[byte] = Folded({c.Bytes.data(), c.Size});
        }
    }
    void Append(std::string_view stored, std::string &out) const
    {
        for (const char byte : Shown(stored))
            out += folded_[static_cast<unsigned char>(byte)];
    }

private:
    std::array<std::string, 256> folded_;
};

bool IsControl(unsigned char byte)
{
    const char32_t point = Cp1250ToUnicode(byte);
    return point < 0x20 || (point >= 0x7F && point <= 0x9F);
}

// A stored text in UTF-8, every control character a space; cut to `width` characters with an
// ellipsis when longer, and padded to it when `pad`.
std::string Cell(std::string_view stored, std::size_t width = std::string::npos, bool pad = false)
{
    std::string_view shown = Shown(stored);
    std::string cell;
    const bool cut = shown.size() > width;
    if (cut)
        shown = shown.substr(0, width - 1);
    for (const char byte : shown) {
        if (IsControl(static_cast<unsigned char>(byte)))
            cell += ' ';
        else
            AppendUtf8(static_cast<unsigned char>(byte), cell);
    }
    if (cut)
        cell += "…";
    else if (pad)
        cell.append(width - shown.size(), ' ');
    return cell;
}

// Characters in a UTF-8 text (the captions): every character of them is one column wide.
std::size_t Columns(std::string_view utf8)
{
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string_view Text(const TAddressRecord &record, std::size_t field)
{
    switch (field) {
    case 0: return record.Name.Text();
    case 1: return record.City.Text();
    case 2: return record.Address.Text();
    default: return record.Phone.Text();
    }
}

// Calls found(number, record) for each record that holds the folded `text`, in file order.
template <typename Found>
void EachFound(const std::string &path, const std::string &text, Found &&found)
{
    static const FoldTable table;
    RecordFile file;
    file.OpenReadOnly(path);
    const std::int64_t count = file.Size() / std::int64_t{RecordSize};
    std::string folded;
    ForEachRecord(file, count, [&](std::int64_t index, const TAddressRecord &record) {
        if (!text.empty()) {
            // The four texts folded into one, parted by a zero byte that no text shows.
            folded.clear();
            for (std::size_t field = 0; field < 4; ++field) {
                table.Append(Text(record, field), folded);
                folded += '\0';
            }
            if (!::memmem(folded.data(), folded.size(), text.data(), text.size()))
                return;
        }
        found(index + 1, record);
    });
}

int FindToPipe(const FindRequest &request, const std::string &text, OutputStream &out)
{
    bool any = false;
    std::string line;
    EachFound(request.DataFile, text, [&](std::int64_t number, const TAddressRecord &record) {
        if (!any) {
            out.Write("#");
            for (const std::string_view caption : FieldCaptions)
                out.Write("\t" + std::string(caption));
            out.Write("\n");
            any = true;
        }
        line = std::to_string(number);
        for (std::size_t field = 0; field < 4; ++field)
            line += "\t" + Cell(Text(record, field));
        line += "\t" + std::to_string(record.Salary.Get()) + "\n";
        out.Write(line);
    });
    return any ? 0 : 1;
}

// Two readings of the file: the first finds the columns' widths, the second writes the rows, so
// that nothing of the records is held.
int FindToTerminal(const FindRequest &request, const std::string &text, OutputStream &out)
{
    constexpr std::size_t Gap = 2;  // spaces between two columns
    std::array<std::size_t, 6> widths{1};  // the number, the four texts, the salary
    for (std::size_t i = 0; i < FieldCaptions.size(); ++i)
        widths[i + 1] = Columns(FieldCaptions[i]);
    bool any = false;
    EachFound(request.DataFile, text, [&](std::int64_t number, const TAddressRecord &record) {
        any = true;
        widths[0] = std::max(widths[0], std::to_string(number).size());
        for (std::size_t field = 0; field < 4; ++field)
            widths[field + 1] = std::max(widths[field + 1], Shown(Text(record, field)).size());
        widths[5] = std::max(widths[5], std::to_string(record.Salary.Get()).size());
    });
    if (!any)
        return 1;
    // Too wide for the terminal: the widest text column gives a column at a time.
    const std::size_t room = request.TerminalColumns.value_or(0) > 0 ? *request.TerminalColumns : 80;
    constexpr std::size_t Narrowest = 4;
    while (true) {
        std::size_t total = Gap * 5;
        for (const std::size_t width : widths)
            total += width;
        const auto widest = std::max_element(widths.begin() + 1, widths.begin() + 5);
        if (total <= room || *widest <= Narrowest)
            break;
        --*widest;
    }
    const auto rightAligned = [](const std::string &text, std::size_t width) {
        return std::string(width > text.size() ? width - text.size() : 0, ' ') + text;
    };
    const std::string gap(Gap, ' ');
    std::string line = rightAligned("#", widths[0]);
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string caption(FieldCaptions[i]);
        const std::size_t columns = Columns(caption);
        line += gap + (columns > widths[i + 1] ? caption.substr(0, widths[i + 1])
                                              : caption + std::string(widths[i + 1] - columns, ' '));
    }
    out.Write(line + gap + rightAligned(std::string(FieldCaptions[4]), widths[5]) + "\n");
    EachFound(request.DataFile, text, [&](std::int64_t number, const TAddressRecord &record) {
        line = rightAligned(std::to_string(number), widths[0]);
        for (std::size_t field = 0; field < 4; ++field)
            line += gap + Cell(Text(record, field), widths[field + 1], true);
        line += gap + rightAligned(std::to_string(record.Salary.Get()), widths[5]) + "\n";
        out.Write(line);
    });
    return 0;
}

}  // namespace

std::string Folded(std::string_view utf8)
{
    utf8proc_uint8_t *result = nullptr;
    const utf8proc_ssize_t size = utf8proc_map(
        reinterpret_cast<const utf8proc_uint8_t *>(utf8.data()), static_cast<utf8proc_ssize_t>(utf8.size()),
        &result, static_cast<utf8proc_option_t>(UTF8PROC_DECOMPOSE | UTF8PROC_CASEFOLD | UTF8PROC_STRIPMARK));
    const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> held(result, &std::free);
    if (size < 0)
        throw std::runtime_error(_("the text to find is not valid UTF-8"));
    return {reinterpret_cast<const char *>(result), static_cast<std::size_t>(size)};
}

int Find(const FindRequest &request, OutputStream &out)
{
    const std::string text = Folded(request.Text);
    return OnDataFile(request.DataFile, [&] {
        return request.TerminalColumns ? FindToTerminal(request, text, out) : FindToPipe(request, text, out);
    });
}

}  // namespace kovirda::data
