#pragma once
// Stored text is Windows-1250, one byte a character. Every byte has a code point, so any stored
// byte reads back unchanged; a character the code page cannot hold is stored as "?". Text on the
// other side is UTF-16, as the window's edits hold it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kovirda {

[[nodiscard]] char32_t Cp1250ToUnicode(unsigned char byte);
[[nodiscard]] char UnicodeToCp1250(char32_t codePoint);

// A byte's character in UTF-8, for front ends that write text out: one to three bytes, since
// every code point of the code page lies in the Basic Multilingual Plane.
struct Utf8Char {
    std::array<char, 3> Bytes;
    std::uint8_t Size;
};
[[nodiscard]] Utf8Char Cp1250ToUtf8(unsigned char byte);

// Writes one UTF-16 unit a byte into `out`, which has room for bytes.size() units.
void DecodeCp1250(std::string_view bytes, char16_t *out);
// Encodes at most `capacity` characters into `out` and returns how many it wrote. A surrogate
// pair is one character (and one "?").
std::size_t EncodeCp1250(std::u16string_view text, char *out, std::size_t capacity);

[[nodiscard]] std::u16string DecodeCp1250(std::string_view bytes);
[[nodiscard]] std::string EncodeCp1250(std::u16string_view text,
                                       std::size_t maxCharacters = std::u16string_view::npos);

}  // namespace kovirda
