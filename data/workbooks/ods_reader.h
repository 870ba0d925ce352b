#pragma once
// Reads the worksheets (tables) of an OpenDocument spreadsheet in their order, row by row,
// streamed out of content.xml. A cell's value is what the user sees: the text of its paragraphs
// (one a line), its number, date, truth value or error, and a formula's last computed value.

#include <cstddef>
#include <memory>
#include <string>

#include "data/sheets/sheet_row.h"

namespace kovirda::data {

// Opens `path`, raising its I/O error, or an error when it is no .ods workbook.
[[nodiscard]] std::unique_ptr<SheetReader> OpenOds(const std::string &path, std::size_t keptBytes);

}  // namespace kovirda::data
