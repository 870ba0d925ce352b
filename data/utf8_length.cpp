#include "data/utf8_length.h"

#include <utf8proc.h>

namespace kovirda::data {

std::optional<std::size_t> Utf16Length(std::string_view bytes)
{
    std::size_t units = 0;
    const auto *from = reinterpret_cast<const utf8proc_uint8_t *>(bytes.data());
    auto left = static_cast<utf8proc_ssize_t>(bytes.size());
    while (left > 0) {
        if (*from < 0x80) {  // ASCII, most of every field, needs no decoding
            ++units;
            ++from;
            --left;
            continue;
        }
        utf8proc_int32_t point;
        const utf8proc_ssize_t used = utf8proc_iterate(from, left, &point);
        if (used < 0)
            return std::nullopt;
        units += point > 0xFFFF ? 2 : 1;  // past U+FFFF: a surrogate pair
        from += used;
        left -= used;
    }
    return units;
}

}  // namespace kovirda::data
