#pragma once
// The title every message and error box bears: taken from the running program's file name.

#include <string>
#include <string_view>

namespace kovirda {

// The file name without its folder, cut at its first full stop, with every character after the
// first in lower case: "/opt/bin/PROGRAM.EXE" gives "Program". UTF-8 in and out.
[[nodiscard]] std::string ApplicationTitle(std::string_view executablePath);

}  // namespace kovirda
