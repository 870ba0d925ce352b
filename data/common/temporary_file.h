#pragma once
// Nameless files in the temporary folder, for what the import holds aside: gone when closed,
// whatever ends the program.

#include <string>

namespace kovirda::data {

// $TMPDIR, or /tmp.
[[nodiscard]] std::string TemporaryFolder();

// How messages name a file there: "temporary file in /tmp".
[[nodiscard]] std::string TemporaryPlace();

// Opens a new nameless file there for reading and writing. Failures raise PlaceError naming it.
[[nodiscard]] int OpenTemporaryFile();

}  // namespace kovirda::data
