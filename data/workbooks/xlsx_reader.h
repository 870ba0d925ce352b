#pragma once
// Reads the worksheets of an .xlsx workbook in their order, row by row, streamed out of the zip:
// only the shared-strings table and the cell styles are held in memory. A cell's value is what
// the user sees: its text, its number (a date when its number format shows a date), its truth
// value or error, and a formula's last computed value.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "data/sheets/sheet_row.h"

namespace kovirda::data {

// Opens `path`, raising its I/O error, or an error when it is no .xlsx workbook.
[[nodiscard]] std::unique_ptr<SheetReader> OpenXlsx(const std::string &path, std::size_t keptBytes);

// "_xHHHH_" in an .xlsx text is the character U+HHHH; "_x005F_" escapes an underscore.
[[nodiscard]] std::string XlsxUnescaped(std::string_view text);

}  // namespace kovirda::data
