#include "data/utf8_length.h"

#include <utf8proc.h>

namespace kovirda::data {
namespace {

// From `at` on, where a character of three or four bytes (or a byte that is not UTF-8) lies.
std::optional<std::size_t> Utf16LengthFrom(const unsigned char *at, const unsigned char *end,
                                           std::size_t units)
{
    while (at < end) {
        utf8proc_int32_t point;
        const utf8proc_ssize_t used = utf8proc_iterate(at, end - at, &point);
        if (used < 0)
            return std::nullopt;
        units += point > 0xFFFF ? 2 : 1;  // past U+FFFF: a surrogate pair
        at += used;
    }
    return units;
}

}  // namespace

std::optional<std::size_t> Utf16Length(std::string_view bytes)
{
    const auto *at = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = at + bytes.size();
    std::size_t units = 0;
    // ASCII and two-byte characters, nearly every one people type here, in a tight loop; the
    // library reads the rest.
    while (at < end) {
        if (*at < 0x80) {
            ++at;
        } else if (*at >= 0xC2 && *at <= 0xDF && end - at >= 2 && (at[1] & 0xC0) == 0x80) {
            at += 2;
        } else {
            return Utf16LengthFrom(at, end, units);
        }
        ++units;
    }
    return units;
}

}  // namespace kovirda::data
