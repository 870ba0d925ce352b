#pragma once
// A salary in decimal, written straight into an output buffer two digits at a time: the export
// writes one a record, and std::to_chars costs twice as much.

#include <cstdint>
#include <cstring>

namespace kovirda::data {

inline constexpr std::size_t MostDecimalBytes = 11;  // "-2147483648"

// Writes `value` at `out` and returns the end. Up to 16 bytes from `out` may be overwritten.
inline char *WriteDecimal(std::int32_t value, char *out)
{
    static constexpr char Pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char digits[MostDecimalBytes + 16];
    char *first = digits + MostDecimalBytes;
    auto magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    while (magnitude >= 100) {
        first -= 2;
        std::memcpy(first, Pairs + 2 * (magnitude % 100), 2);
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        first -= 2;
        std::memcpy(first, Pairs + 2 * magnitude, 2);
    } else {
        *--first = static_cast<char>('0' + magnitude);
    }
    if (value < 0)
        *--first = '-';
    // A fixed-size copy is a single move; the bytes past the number are overwritten later.
    std::memcpy(out, first, 16);
    return out + (digits + MostDecimalBytes - first);
}

}  // namespace kovirda::data
