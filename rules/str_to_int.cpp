/*
 * Parses a text from left to right: spaces, sign, base prefix, then digits. The magnitude is
 * gathered unsigned in 64 bits and the sign is applied last. Whatever breaks the form or the range
 * raises ConvertError with the whole text.
 */
#include "rules/str_to_int.h"


#include <cstddef>
#include <cstdint>

namespace kovirda {
namespace {

// Gives -1 for a character that is no digit in this base, which ends the parse with an error.
int DigitValue(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value;
}

}  // namespace

ConvertError::ConvertError(std::string_view text)
    : std::runtime_error("'" + std::string(text) + "' is not a valid integer value")
{
}

std::int32_t StrToInt(std::string_view text)
{
    std::size_t i = 0;
    const std::size_t end = text.size();
    while (i < end && text[i] == ' ')
        ++i;

    bool negative = false;
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    int base = 10;
    if (i < end && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        i += 1;
    } else if (i + 1 < end && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }

    // Reached with nothing left by an empty text, a lone sign or a bare prefix such as "0x".
    if (i == end)
        throw ConvertError(text);
    // Decimal may reach 2^31 (for the lowest value); hexadecimal may fill all 32 bits.
    const std::uint64_t limit = base == 16 ? 0xFFFF'FFFFull : 0x8000'0000ull;
    std::uint64_t magnitude = 0;
    for (; i < end; ++i) {
        const int digit = DigitValue(text[i], base);
        if (digit < 0)
            throw ConvertError(text);
        magnitude =
            magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Tested after each digit, so the magnitude never grows far enough to overflow 64 bits.
        if (magnitude > limit)
            throw ConvertError(text);
    }
    // The limit let 2147483648 through for the sake of "-2147483648"; without the minus it is out
    // of range.
    if (base == 10 && !negative && magnitude == limit)
        throw ConvertError(text);

    // Two's complement negation of the 32-bit pattern: -$80000000 wraps to the lowest value.
    auto pattern = static_cast<std::uint32_t>(magnitude);
    if (negative)
        pattern = 0u - pattern;
    // "$FFFFFFFF" gives -1 and "-$FFFFFFFF" gives 1.
    return static_cast<std::int32_t>(pattern);
}

}  // namespace kovirda
