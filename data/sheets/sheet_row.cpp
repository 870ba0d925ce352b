#include "data/sheets/sheet_row.h"

#include <algorithm>

namespace kovirda::data {

void SheetCell::Append(std::string_view more, std::size_t keptBytes)
{
    const std::size_t room = keptBytes > Text.size() ? keptBytes - Text.size() : 0;
    Cut = Cut || more.size() > room;
    Text.append(more.substr(0, room));
}

void SheetRow::Clear(std::int64_t line)
{
    Line = line;
    for (SheetCell &cell : Cells)
        cell = SheetCell{};
    Width = 0;
}

void SheetRow::Place(std::size_t column, SheetCell &&cell)
{
    if (cell.Kind == CellKind::Empty || (cell.Kind == CellKind::Text && cell.Text.empty() && !cell.Cut))
        return;  // an empty text shows as an empty cell, and reads as one
    if (column < Cells.size())
        Cells[column] = std::move(cell);
    Width = std::max(Width, column + 1);
}

}  // namespace kovirda::data
