#pragma once

#include <string>

namespace kovirda {

// The error box ends its text with a full stop, unless the text is empty or already ends with
// "." or a character that sorts below it. UTF-8 in and out.
[[nodiscard]] std::string WithFullStop(std::string text);

}  // namespace kovirda
