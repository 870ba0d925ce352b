#pragma once
// The import's first row must be the header row an export writes. When it is not, the user is
// told the likeliest cause: another delimiter, Windows-1250 text, extra columns a spreadsheet or
// pandas added, line ends that are neither CRLF nor LF.

#include <cstddef>
#include <string>

#include "data/csv/csv_reader.h"

namespace kovirda::data {

// The fields a reader keeps of each row, enough to name a few extra columns of the header.
inline constexpr std::size_t HeaderKeptFields = 10;

// Why `row` (nullptr for empty input) is not the header written with `delimiter`, in UTF-8 as
// the reader hands it over; empty when it is.
[[nodiscard]] std::string HeaderProblem(const CsvReader::Row *row, char delimiter);

}  // namespace kovirda::data
