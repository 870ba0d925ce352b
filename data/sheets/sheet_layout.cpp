/*
 * Supplies worksheet names, the texts a sheet shows for a record, and column widths.
 * MeasureColumns reads all the records once to find each column's longest line, counting stored
 * bytes; that agrees with ShownTexts, which turns each stored byte into one character.
 */
#include "data/sheets/sheet_layout.h"

#include <algorithm>

#include "data/common/each_record.h"
#include "data/common/shown_utf8.h"
#include "rules/field_captions.h"
#include "rules/utf8.h"

namespace kovirda::data {
namespace {

// Characters of the longest line; a stored byte is one character.
std::size_t LongestLine(std::string_view text)
{
    std::size_t longest = 0, line = 0;
    for (const char c : text) {
        // A line break starts the count again, so "ab\ncde" gives 3, not 6.
        line = (c == '\n' || c == '\r') ? 0 : line + 1;
        longest = std::max(longest, line);
    }
    return longest;
}

std::size_t CaptionLength(std::string_view utf8)
{
    return Utf8Characters(utf8);
}

}  // namespace

std::string SheetName(std::int64_t sheet)
{
    // Sheets count from 0 but names from 1: sheet 1 is "Adatok 2".
    return sheet == 0 ? "Adatok" : "Adatok " + std::to_string(sheet + 1);
}

std::array<std::string, 4> ShownTexts(const TAddressRecord &record)
{
    const std::array<std::string_view, 4> stored = {record.Name.Text(), record.City.Text(),
                                                    record.Address.Text(), record.Phone.Text()};
    std::array<std::string, 4> texts;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        // The cast keeps bytes above 127 from turning negative where char is signed.
        for (const char byte : ShownPart(stored[i]))
            AppendUtf8(static_cast<unsigned char>(byte), texts[i]);
    }
    return texts;
}

ColumnWidths MeasureColumns(RecordFile &file, std::int64_t count)
{
    ColumnWidths widths{};
    // Captions set the smallest widths, so a file without records still gets usable columns.
    for (std::size_t i = 0; i < widths.size(); ++i)
        widths[i] = CaptionLength(FieldCaptions[i]);
    ForEachRecord(file, count, [&](std::int64_t, const TAddressRecord &record) {
        const std::array<std::string_view, 4> stored = {record.Name.Text(), record.City.Text(),
                                                        record.Address.Text(), record.Phone.Text()};
        for (std::size_t i = 0; i < stored.size(); ++i)
            widths[i] = std::max(widths[i], LongestLine(ShownPart(stored[i])));
        // The minus sign counts too: -1200 takes 5.
        widths[4] = std::max(widths[4], std::to_string(record.Salary.Get()).size());
    });
    return widths;
}

}  // namespace kovirda::data
