#pragma once
// UTF-8 to UTF-16 for the import's fields: strict (a byte sequence that is not well-formed UTF-8
// is refused, never replaced) and quick on the ASCII that most fields are made of.

#include <cstddef>
#include <string_view>

namespace kovirda::data {

// Room DecodeUtf8 needs for `bytes` bytes: a unit a byte at most, and sixteen it may overwrite.
constexpr std::size_t Utf16Room(std::size_t bytes)
{
    return bytes + 16;
}

// What DecodeUtf8 may read past the end of `bytes`.
inline constexpr std::size_t Utf8ReadAhead = 16;

// Decodes `bytes` into UTF-16 units from `out` and returns the end, or nullptr when `bytes` is
// not well-formed UTF-8 (overlong forms, surrogates, code points past U+10FFFF, cut sequences).
// The Utf8ReadAhead bytes after `bytes` must be readable.
char16_t *DecodeUtf8(std::string_view bytes, char16_t *out);

}  // namespace kovirda::data
