/*
 * Parses whole numbers, names cells and fills the row buffer that workbook readers reuse from line
 * to line. Clear starts the buffer on a line, Place stores a value or only widens the row, and
 * PlaceHidden marks a column without touching Width. Values must go in through Place, because
 * Clear empties no cell past the old Width.
 */
#include "data/sheets/sheet_row.h"

#include <algorithm>

namespace kovirda::data {

std::optional<std::int64_t> LeadingNumber(const char *text)
{
    constexpr std::int64_t Largest = 1'000'000'000'000'000'000;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r')
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+')
        ++text;
    if (*text < '0' || *text > '9')
        return std::nullopt;
    std::int64_t number = 0;
    // Tested before multiplying: from 10^17 or less the next step gives at most 10^18 + 9, which
    // fits, and min brings it back to Largest.
    for (; *text >= '0' && *text <= '9'; ++text)
        number = number > Largest / 10 ? Largest : std::min(Largest, number * 10 + (*text - '0'));
    return negative ? -number : number;
}

std::optional<std::int64_t> WholeNumber(const char *text)
{
    const std::string_view spaces = " \t\n\r";
    std::string_view number(text);
    // For spaces alone the search gives npos, which size() caps, so the view ends up empty and is
    // refused below.
    number.remove_prefix(std::min(number.find_first_not_of(spaces), number.size()));
    number = number.substr(0, number.find_last_not_of(spaces) + 1);
    const std::string_view digits = number.starts_with('-') || number.starts_with('+') ? number.substr(1) : number;
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return LeadingNumber(std::string(number).c_str());
}

bool IsErrorName(std::string_view text)
{
    for (const std::string_view name : {"#NULL!", "#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#NUM!", "#N/A"}) {
        if (text == name)
            return true;
    }
    return false;
}

std::string CellName(std::int64_t column, std::int64_t line)
{
    std::string letters;
    // Letters have no zero digit, hence n - 1: column 27 gives n = 28, so B, then n = 1, so A:
    // "AB".
    for (std::int64_t n = column + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters + std::to_string(line);
}

void SheetCell::Append(std::string_view more, std::size_t keptBytes)
{
    const std::size_t room = keptBytes > Text.size() ? keptBytes - Text.size() : 0;
    Cut = Cut || more.size() > room;
    Text.append(more.substr(0, room));
}

void SheetRow::Clear(std::int64_t line)
{
    Line = line;
    for (std::size_t i = 0; i < std::min(Width, Cells.size()); ++i)
        Cells[i] = SheetCell{};
    Width = 0;
    Hidden = {};
    Repeated = 1;
}

void SheetRow::Place(std::size_t column, SheetCell &&cell)
{
    // A cut text counts as a value even when none of it was kept.
    if (cell.Kind == CellKind::Empty || (cell.Kind == CellKind::Text && cell.Text.empty() && !cell.Cut))
        return;  // an empty text shows as an empty cell, and reads as one
    if (column < Cells.size())
        Cells[column] = std::move(cell);
    Width = std::max(Width, column + 1);
}

void SheetRow::PlaceHidden(std::size_t column, const SheetCell &cell)
{
    const bool empty = cell.Kind == CellKind::Empty || (cell.Kind == CellKind::Text && cell.Text.empty() && !cell.Cut);
    if (!empty && column < Hidden.size())
        Hidden[column] = true;
}

}  // namespace kovirda::data
