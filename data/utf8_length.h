#pragma once
// The import's fields are UTF-8, checked strictly (a byte sequence that is not well-formed UTF-8
// is refused, never replaced) and quickly on the ASCII that most fields are made of.

#include <cstddef>
#include <optional>
#include <string_view>

namespace kovirda::data {

// What Utf16Length may read past the end of `bytes`.
inline constexpr std::size_t Utf8ReadAhead = 16;

// How many UTF-16 units `bytes` decodes to, or nullopt when it is not well-formed UTF-8
// (overlong forms, surrogates, code points past U+10FFFF, cut sequences). The Utf8ReadAhead
// bytes after `bytes` must be readable.
[[nodiscard]] std::optional<std::size_t> Utf16Length(std::string_view bytes);

}  // namespace kovirda::data
