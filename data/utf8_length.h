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
// The count comes back in a register (NotUtf8 for ill-formed text), not through an optional
// built in memory, which stalls the call on every field.
inline constexpr std::size_t NotUtf8 = static_cast<std::size_t>(-1);
[[nodiscard]] std::size_t Utf16UnitsOrNot(std::string_view bytes);

[[nodiscard]] inline std::optional<std::size_t> Utf16Length(std::string_view bytes)
{
    const std::size_t units = Utf16UnitsOrNot(bytes);
    return units == NotUtf8 ? std::nullopt : std::optional<std::size_t>(units);
}

}  // namespace kovirda::data
