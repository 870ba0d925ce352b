#pragma once
// The rows of an .xlsx or .ods workbook composed into records, as the import composes CSV rows:
// every worksheet whose first row holds the five captions, in order, the first worksheet being
// one. A cell is taken as the user sees it; what would be changed or lost on the way is refused,
// or, for a number in a text column, taken with a warning.

#include <cstdint>
#include <string>
#include <string_view>

#include "data/file_format.h"
#include "data/common/output_stream.h"
#include "data/import/import_journal.h"

namespace kovirda::data {

// Composes every row into `journal`, reporting each refused row and each warning on `errors`;
// once a row is refused, the rows after it are only checked. Returns how many were refused.
std::int64_t ComposeSheets(const std::string &path, FileFormat format, ImportJournal &journal,
                           OutputStream &errors);

// A number as a file stores it ("6.30123E+9", "-12.50") in plain decimal digits, as a sheet
// shows it in full: no exponent, no trailing zeros after the point, no point without a fraction.
// The text as it is when it is not a number.
[[nodiscard]] std::string PlainDecimal(std::string_view number);

}  // namespace kovirda::data
