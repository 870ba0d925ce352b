#pragma once
// Reads the worksheets (tables) of an OpenDocument spreadsheet in their order, row by row,
// streamed out of content.xml. A cell's value is what the user sees: the text of its paragraphs
// (one a line), its number, date, truth value or error, and a formula's last computed value.

#include <cstddef>
#include <string>

#include "data/sheets/sheet_row.h"

namespace kovirda::data {

void ReadOds(const std::string &path, SheetRowSink &sink, std::size_t keptBytes);

}  // namespace kovirda::data
