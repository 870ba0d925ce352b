#pragma once

#include <string>
#include <string_view>

namespace kovirda {

// An error's text as the user reads it, in the window's error box or from the data tool: ended
// with a full stop, unless it is empty or already ends with "." or a character that sorts below
// it. UTF-8 in and out.
[[nodiscard]] std::string WithFullStop(std::string text);

// Text from outside (a typed salary, a field, a file name) as a message may quote it: control
// characters (C0, DEL and C1) and bytes that are not well-formed UTF-8 are shown as visible
// escapes ("\x1b"), so that nothing quoted can act on a terminal or a message box. A backslash
// stays as it is. UTF-8 in and out.
[[nodiscard]] std::string Visible(std::string_view text);

}  // namespace kovirda
