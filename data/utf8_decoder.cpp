#include "data/utf8_decoder.h"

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

char16_t *DecodeUtf8(std::string_view bytes, char16_t *out)
{
    const auto *from = reinterpret_cast<const unsigned char *>(bytes.data());
    const auto *const end = from + bytes.size();
    while (from < end) {
#if defined(__SSE2__)
        // Sixteen bytes widen to sixteen units at once; the ASCII among them are kept. A stop
        // bit marks where the text ends.
        const auto left = static_cast<std::size_t>(end - from);
        const unsigned stop = left < 16 ? static_cast<unsigned>(left) : 16u;
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        const __m128i zero = _mm_setzero_si128();
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(chunk, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpackhi_epi8(chunk, zero));
        const auto ascii = static_cast<unsigned>(
            __builtin_ctz(static_cast<unsigned>(_mm_movemask_epi8(chunk)) | 1u << stop));
        out += ascii;
        from += ascii;
        if (from == end)
            break;
        if (ascii == 16)
            continue;
#else
        while (from < end && *from < 0x80)
            *out++ = *from++;
        if (from == end)
            break;
#endif
        const unsigned char lead = *from;
        // Two bytes first: every accented letter of the code page takes two.
        if (lead >= 0xC2 && lead <= 0xDF && end - from >= 2 && IsContinuation(from[1])) {
            *out++ = static_cast<char16_t>((lead & 0x1F) << 6 | (from[1] & 0x3F));
            from += 2;
            continue;
        }
        // The lead byte tells the length and the range the second byte must lie in.
        std::size_t length;
        unsigned char low = 0x80, high = 0xBF;
        char32_t codePoint;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
            low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
            high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
            low = lead == 0xF0 ? 0x90 : 0x80;   // no overlong forms
            high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
        } else {
            return nullptr;
        }
        if (static_cast<std::size_t>(end - from) < length || from[1] < low || from[1] > high)
            return nullptr;
        for (std::size_t i = 1; i < length; ++i) {
            if (!IsContinuation(from[i]))
                return nullptr;
            codePoint = codePoint << 6 | (from[i] & 0x3F);
        }
        from += length;
        if (codePoint < 0x10000) {
            *out++ = static_cast<char16_t>(codePoint);
        } else {
            codePoint -= 0x10000;
            *out++ = static_cast<char16_t>(0xD800 + (codePoint >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        }
    }
    return out;
}

}  // namespace kovirda::data
