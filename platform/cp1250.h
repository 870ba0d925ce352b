#pragma once
// Stored text is Windows-1250, one byte a character. Every byte has a code point, so any stored
// byte reads back unchanged; a character the code page cannot hold is stored as "?". Text on the
// other side is UTF-16, as the window's edits hold it.

#include <cstddef>
#include <string>
#include <string_view>

namespace kovirda {

[[nodiscard]] char32_t Cp1250ToUnicode(unsigned char byte);
[[nodiscard]] char UnicodeToCp1250(char32_t codePoint);

[[nodiscard]] std::u16string DecodeCp1250(std::string_view bytes);
// Encodes at most `maxCharacters` characters; a surrogate pair is one character (and one "?").
[[nodiscard]] std::string EncodeCp1250(std::u16string_view text,
                                       std::size_t maxCharacters = std::u16string_view::npos);

}  // namespace kovirda
