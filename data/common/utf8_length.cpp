#include "data/common/utf8_length.h"

#include <utf8proc.h>

namespace kovirda::data {

std::optional<std::size_t> Utf16Length(std::string_view bytes)
{
    // Only a row found wrong, or a field too long to be sure of, is counted: no fast path.
    std::size_t units = 0;
    const auto *at = reinterpret_cast<const utf8proc_uint8_t *>(bytes.data());
    auto left = static_cast<utf8proc_ssize_t>(bytes.size());
    while (left > 0) {
        utf8proc_int32_t point;
        const utf8proc_ssize_t used = utf8proc_iterate(at, left, &point);
        if (used < 0)
            return std::nullopt;
        units += point > 0xFFFF ? 2 : 1;  // past U+FFFF: a surrogate pair
        at += used;
        left -= used;
    }
    return units;
}

}  // namespace kovirda::data
