#pragma once
// Stored text is Windows-1250, one byte a character. Every byte has a code point, so any stored
// byte reads back unchanged; a character the code page cannot hold is stored as "?".

#include <string>
#include <string_view>

namespace kovirda {

[[nodiscard]] char32_t Cp1250ToUnicode(unsigned char byte);
[[nodiscard]] char UnicodeToCp1250(char32_t codePoint);

[[nodiscard]] std::u32string DecodeCp1250(std::string_view bytes);
[[nodiscard]] std::string EncodeCp1250(std::u32string_view text);

}  // namespace kovirda
