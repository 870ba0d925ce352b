#pragma once
// Nameless files in the temporary folder ($TMPDIR, or /tmp), for what is held aside: gone when
// closed, whatever ends the program.

#include <string>

#include "system/file_system.h"

namespace kovirda::data {

// How messages name a file there: "temporary file in /tmp".
[[nodiscard]] std::string TemporaryPlace();

// Opens a new nameless file there for reading and writing. Failures raise PlaceError naming it.
[[nodiscard]] Descriptor OpenTemporaryFile();

}  // namespace kovirda::data
