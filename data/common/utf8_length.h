#pragma once
// The import's fields are UTF-8, checked strictly: a byte sequence that is not well-formed UTF-8
// is refused, never replaced.

#include <cstddef>
#include <optional>
#include <string_view>

namespace kovirda::data {

// How many UTF-16 units `bytes` decodes to (the window's edits count in them), or nullopt when
// it is not well-formed UTF-8 (overlong forms, surrogates, code points past U+10FFFF, cut
// sequences).
[[nodiscard]] std::optional<std::size_t> Utf16Length(std::string_view bytes);

}  // namespace kovirda::data
