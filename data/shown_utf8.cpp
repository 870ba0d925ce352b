/*
 * Builds what Write looks bytes up in: a table of ready UTF-8 for each code page 1250 byte and,
 * with SSE2, the compare values that find special bytes sixteen at a time.
 */
#include "data/shown_utf8.h"

#include <stdexcept>

#include "rules/cp1250.h"

namespace kovirda::data {

ShownUtf8::ShownUtf8(std::string_view special)
{
    for (unsigned byte = 0; byte < table_.size(); ++byte) {
        const Utf8Char utf8 = Cp1250ToUtf8(static_cast<unsigned char>(byte));
        const bool marked = byte == 0 || special.find(static_cast<char>(byte)) != special.npos;
        table_[byte] = {utf8.Bytes,
                        static_cast<std::uint8_t>(utf8.Size | (marked ? SpecialFlag : 0))};
    }
#if defined(__SSE2__)
    // Starting at 1 keeps the zero byte marked. Tab and newline as specials raise it to 11, so
    // bytes 0 to 10 all take the table.
    char below = 1;
    std::size_t exact = 0;
    exact_[0] = exact_[1] = _mm_setzero_si128();
    for (const char byte : special) {
        if (static_cast<unsigned char>(byte) >= 0x80)
            throw std::logic_error("ShownUtf8: special bytes are ASCII");
        if (byte < 0x20 && byte >= below)
            below = static_cast<char>(byte + 1);
        else if (byte >= 0x20 && exact == std::size(exact_))
            throw std::logic_error("ShownUtf8: at most two special bytes from U+0020 up");
        else if (byte >= 0x20)
            exact_[exact++] = _mm_set1_epi8(byte);
    }
    below_ = _mm_set1_epi8(below);
#endif
}

}  // namespace kovirda::data
