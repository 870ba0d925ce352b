#pragma once
// A salary in decimal, written straight into an output buffer two digits at a time: the export
// writes one a record, and std::to_chars costs twice as much.

#include <cstdint>
#include <cstring>

namespace kovirda::data {

inline constexpr std::size_t MostDecimalBytes = 11;  // "-2147483648"

// How many decimal digits `value` has.
inline std::size_t DecimalDigits(std::uint32_t value)
{
    static constexpr std::uint32_t Powers[] = {1,      10,      100,      1000,      10000,
                                               100000, 1000000, 10000000, 100000000, 1000000000};
    // log10 from log2 (1233/4096 is just above log10(2)), then one comparison to settle it. An
    // odd number stands in for the value: it has the same digits, and no power of ten above one
    // is odd.
    const std::uint32_t odd = value | 1u;
    const auto guess = static_cast<std::size_t>(((32 - __builtin_clz(odd)) * 1233) >> 12);
    return guess + (odd >= Powers[guess] ? 1 : 0);
}

// Writes `value` at `out`, at most MostDecimalBytes bytes, and returns the end.
inline char *WriteDecimal(std::int32_t value, char *out)
{
    static constexpr char Pairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    auto magnitude = value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    if (value < 0)
        *out++ = '-';
    // Straight into the output from its last digit back: digits put together elsewhere and then
    // copied as one would be read back before their stores have landed, which stalls.
    char *const end = out + DecimalDigits(magnitude);
    char *at = end;
    while (magnitude >= 100) {
        at -= 2;
        std::memcpy(at, Pairs + 2 * (magnitude % 100), 2);
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        at -= 2;
        std::memcpy(at, Pairs + 2 * magnitude, 2);
    } else {
        *--at = static_cast<char>('0' + magnitude);
    }
    return end;
}

}  // namespace kovirda::data
