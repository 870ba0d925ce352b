#pragma once
// The few UTF-8 rules every front end needs, written once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kovirda {

// A character that does not show: C0's controls, DEL and C1's (U+0080 to U+009F).
[[nodiscard]] constexpr bool IsControlCharacter(char32_t point)
{
    return point < 0x20 || (point >= 0x7F && point <= 0x9F);
}

// True for a byte that continues a character rather than starting one.
[[nodiscard]] constexpr bool IsUtf8Continuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// How many characters a well-formed UTF-8 text holds.
[[nodiscard]] constexpr std::size_t Utf8Characters(std::string_view utf8)
{
    std::size_t count = 0;
    for (const char c : utf8)
        count += IsUtf8Continuation(static_cast<unsigned char>(c)) ? 0 : 1;
    return count;
}

// One character of the Basic Multilingual Plane in UTF-8: one to three bytes.
struct Utf8Char {
    std::array<char, 3> Bytes;
    std::uint8_t Size;
};

[[nodiscard]] constexpr Utf8Char EncodeUtf8(char32_t codePoint)
{
    const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    if (codePoint < 0x80)
        return {{byte(codePoint), 0, 0}, 1};
    if (codePoint < 0x800)
        return {{byte(0xC0 | codePoint >> 6), byte(0x80 | (codePoint & 0x3F)), 0}, 2};
    return {{byte(0xE0 | codePoint >> 12), byte(0x80 | (codePoint >> 6 & 0x3F)), byte(0x80 | (codePoint & 0x3F))}, 3};
}

}  // namespace kovirda
