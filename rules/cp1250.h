#pragma once
// Stored text is Windows-1250, one byte a character. Every byte has a code point, so any stored
// byte reads back unchanged; a character the code page cannot hold is stored as "?".

#include <array>
#include <cstdint>
#include <string_view>

#include "rules/utf8.h"

namespace kovirda {

[[nodiscard]] char32_t Cp1250ToUnicode(unsigned char byte);
// True for the five bytes the code page leaves undefined (81, 83, 88, 90, 98), whose code points
// are the control characters of the same number.
[[nodiscard]] bool UndefinedInCp1250(unsigned char byte);
// True when `bytes` read as Windows-1250 hold none of those five.
[[nodiscard]] bool ReadsAsCp1250(std::string_view bytes);
// The byte of a code point, or '?' where the code page has none.
[[nodiscard]] char UnicodeToCp1250(char32_t codePoint);
// The same for every code point below U+0300, by index.
[[nodiscard]] const std::array<char, 0x300> &Cp1250BytesBelow0300();

// A byte's character in UTF-8, for front ends that write text out: one to three bytes, since
// every code point of the code page lies in the Basic Multilingual Plane.
[[nodiscard]] Utf8Char Cp1250ToUtf8(unsigned char byte);

}  // namespace kovirda
