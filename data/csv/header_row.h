#pragma once
// The import's first row must be the header row an export writes. When it is not, the user is
// told the likeliest cause: another delimiter, Windows-1250 text, extra columns a spreadsheet or
// pandas added, line ends that are neither CRLF nor LF, or another program's names, with the
// --columns that reads them. With --columns, the header's names are read for it.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "data/csv/csv_reader.h"

namespace kovirda::data {

// Why `row` (nullptr for empty input) is not the header written with `delimiter`, in UTF-8 as
// the reader hands it over; empty when it is. `next` reads the row after it (nullptr when there
// is none), which tells pandas' index column; `row` is not used after it.
[[nodiscard]] std::string HeaderProblem(const CsvReader::Row *row, char delimiter,
                                        const std::function<const CsvReader::Row *()> &next = {});

// The names of the header `row` (nullptr for empty input) in UTF-8 into `names`, for --columns;
// why they cannot be read, or empty.
[[nodiscard]] std::string HeaderNames(const CsvReader::Row *row, char delimiter, std::vector<std::string> &names);

}  // namespace kovirda::data
