#pragma once
// What the .xlsx and .ods exports share: the worksheets' names, how many records each holds,
// the texts of a record as cells and the widths of the columns.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "storage/address_record.h"
#include "storage/data_file.h"

namespace kovirda::data {

// Both formats hold at most this many rows a worksheet; the first is the header row.
inline constexpr std::int64_t RowsPerSheet = 1'048'576;
inline constexpr std::int64_t RecordsPerSheet = RowsPerSheet - 1;

// "Adatok", then "Adatok 2", "Adatok 3", … for the records past the first sheet's room.
[[nodiscard]] std::string SheetName(std::int64_t sheet);

// Name, city, address and telephone in UTF-8, as the window shows them.
[[nodiscard]] std::array<std::string, 4> ShownTexts(const TAddressRecord &record);

// The five columns' widths in characters: the longest line of any caption or cell.
using ColumnWidths = std::array<std::size_t, 5>;
// Reads the first `count` records of `file` from its position to measure them.
[[nodiscard]] ColumnWidths MeasureColumns(RecordFile &file, std::int64_t count);

}  // namespace kovirda::data
