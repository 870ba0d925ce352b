#include "data/utf8_length.h"

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kovirda::data {
namespace {

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

}  // namespace

std::size_t Utf16UnitsOrNot(std::string_view bytes)
{
    std::size_t units = 0;
    const auto *from = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = from + bytes.size();
    while (from < end) {
#if defined(__SSE2__)
        // Sixteen bytes a step over ASCII. A stop bit marks where the text ends.
        const auto left = static_cast<std::size_t>(end - from);
        const unsigned stop = left < 16 ? static_cast<unsigned>(left) : 16u;
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        const auto ascii = static_cast<unsigned>(
            __builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(chunk)) | 1u << stop));
        units += ascii;
        from += ascii;
        if (from == end)
            break;
        if (ascii == 16)
            continue;
#else
        while (from < end && *from < 0x80) {
            ++units;
            ++from;
        }
        if (from == end)
            break;
#endif
        const unsigned char lead = *from;
        // Two bytes first: every accented letter of the code page takes two.
        if (lead >= 0xC2 && lead <= 0xDF && end - from >= 2 && IsContinuation(from[1])) {
            ++units;
            from += 2;
            continue;
        }
        // The lead byte tells the length and the range the second byte must lie in.
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
            high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;   // no overlong forms
            high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
        } else {
            return NotUtf8;
        }
        if (static_cast<std::size_t>(end - from) < length || from[1] < low || from[1] > high)
            return NotUtf8;
        for (std::size_t i = 2; i < length; ++i) {
            if (!IsContinuation(from[i]))
                return NotUtf8;
        }
        from += length;
        units += length == 4 ? 2 : 1;  // past U+FFFF: a surrogate pair
    }
    return units;
}

}  // namespace kovirda::data
