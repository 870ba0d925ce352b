#pragma once

#include <string>

namespace kovirda {

// An error's text as the user reads it, in the window's error box or from the data tool: ended
// with a full stop, unless it is empty or already ends with "." or a character that sorts below
// it. UTF-8 in and out.
[[nodiscard]] std::string WithFullStop(std::string text);

}  // namespace kovirda
