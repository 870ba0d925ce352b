#pragma once
// `kovirda-data find TEXT [FILE]`: the records whose name, city, address or telephone holds
// TEXT, compared without regard to letter case and accents ("kovacs" finds "Kovács").

#include <optional>
#include <string>
#include <string_view>

#include "data/common/output_stream.h"

namespace kovirda::data {

struct FindRequest {
    std::string DataFile;
    std::string Text;  // UTF-8; empty finds every record
    // The terminal's width when the output is one (0: of unknown width); none for a pipe or file.
    std::optional<int> TerminalColumns;
};

// TEXT as it is compared: case folded, accents and other marks taken off. Raises when it is not
// UTF-8.
[[nodiscard]] std::string Folded(std::string_view utf8);

// Writes each record found with its number counted from 1 and its five fields: on a terminal
// as aligned columns cut to its width, else tab-separated under a header row. Control
// characters within a text are written as spaces, so a record is always one line. Returns 0
// when a record was found, 1 when none was; I/O errors raise, those of the data file naming it.
int Find(const FindRequest &request, OutputStream &out);

}  // namespace kovirda::data
