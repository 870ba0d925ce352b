#pragma once
// Stored texts written out as UTF-8, as the window shows them, sixteen bytes at a time where
// they are plain ASCII and through a table a byte elsewhere. Each output format names the bytes
// it must write its own way (a quote, a delimiter, control characters); those, and a zero byte,
// send the text down the format's careful path.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "storage/address_record.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kovirda::data {

class ShownUtf8 {
public:
    // `special`: the ASCII bytes the format writes its own way; at most two of them may lie
    // at or above U+0020. The zero byte always counts.
    explicit ShownUtf8(std::string_view special);

    // Room `Write` needs for `bytes` stored bytes: three a byte, and sixteen it may overwrite.
    static constexpr std::size_t Room(std::size_t bytes) { return 3 * bytes + 16; }
    // What `Write` may read past a text's end.
    static constexpr std::size_t ReadAhead = 16;

    // Writes every byte of `stored` as UTF-8 from `out` and returns the end; false in `plain`
    // when a special byte was among them (the output then holds them unescaped). The
    // ReadAhead bytes after the text must be readable.
    char *Write(std::string_view stored, char *out, bool &plain) const
    {
        const char *from = stored.data();
        const char *const end = from + stored.size();
        std::uint8_t seen = 0;
#if defined(__SSE2__)
        while (from < end) {
            // Sixteen bytes are sorted at once; their plain runs are copied sixteen bytes at a
            // time, and each byte that is not goes through the table. A stop bit marks where
            // the window, or the text, ends.
            const auto left = static_cast<std::size_t>(end - from);
            const unsigned stop = left < 16 ? static_cast<unsigned>(left) : 16u;
            const char *const windowEnd = from + stop;
            auto mask = Marked(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from))) |
                        1u << stop;
            for (;;) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(out),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i *>(from)));
                const auto plainBytes = static_cast<unsigned>(__builtin_ctz(mask));
                out += plainBytes;
                from += plainBytes;
                if (from == windowEnd)
                    break;
                out = Put(static_cast<unsigned char>(*from++), out, seen);
                mask >>= plainBytes + 1;
            }
        }
#else
        while (from < end)
            out = Put(static_cast<unsigned char>(*from++), out, seen);
#endif
        plain = (seen & SpecialFlag) == 0;
        return out;
    }

    // One byte's character, for the careful path.
    char *WriteOne(unsigned char byte, char *out) const
    {
        std::uint8_t seen = 0;
        return Put(byte, out, seen);
    }

    [[nodiscard]] bool IsSpecial(unsigned char byte) const
    {
        return (table_[byte].Meta & SpecialFlag) != 0;
    }

    // The text the window shows for a stored one: its bytes up to the first zero byte.
    [[nodiscard]] static std::string_view Shown(std::string_view stored)
    {
        return stored.substr(0, stored.find('\0'));
    }

private:
    static constexpr std::uint8_t SizeMask = 0x03;
    static constexpr std::uint8_t SpecialFlag = 0x80;

    struct Entry {
        std::array<char, 3> Utf8;
        std::uint8_t Meta;  // the UTF-8 size in the low bits, SpecialFlag on top
    };
    static_assert(sizeof(Entry) == 4);

#if defined(__SSE2__)
    // A bit for each of the sixteen bytes that needs the table: non-ASCII, a control character
    // up to the highest special one, or a special byte above them.
    unsigned Marked(__m128i chunk) const
    {
        // A signed compare puts the bytes from 0x80 up below too.
        const __m128i marked = _mm_or_si128(
            _mm_cmplt_epi8(chunk, below_),
            _mm_or_si128(_mm_cmpeq_epi8(chunk, exact_[0]), _mm_cmpeq_epi8(chunk, exact_[1])));
        return static_cast<unsigned>(_mm_movemask_epi8(marked));
    }
#endif

    char *Put(unsigned char byte, char *out, std::uint8_t &seen) const
    {
        // Copied first: the store below could otherwise, for all the compiler knows, change
        // the table, and the entry would be loaded twice.
        const Entry entry = table_[byte];
        std::memcpy(out, &entry, sizeof entry);  // one store; the spare byte is overwritten
        seen |= entry.Meta;
        return out + (entry.Meta & SizeMask);
    }

    std::array<Entry, 256> table_;
#if defined(__SSE2__)
    __m128i below_;     // control characters below this go through the table
    __m128i exact_[2];  // special bytes from U+0020 up (zero where there are fewer)
#endif
};

// A copy of a record followed by room that `ShownUtf8::Write` may read past its last text.
class PaddedRecord {
public:
    explicit PaddedRecord(const TAddressRecord &record) : record_(record) {}
    [[nodiscard]] const TAddressRecord &Get() const { return record_; }

private:
    TAddressRecord record_;
    char room_[ShownUtf8::ReadAhead] = {};
};

}  // namespace kovirda::data
