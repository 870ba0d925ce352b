/*
 * Compares WriteDecimal with std::to_string at chosen values, around each power of ten and over
 * random numbers.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "data/decimal.h"

using kovirda::data::WriteDecimal;

namespace {

std::string Decimal(std::int32_t value)
{
    // The longest result, -2147483648, takes 11 characters. The string ends where WriteDecimal's
    // result says, so no closing zero is needed.
    char out[32];
    return {out, WriteDecimal(value, out)};
}

}  // namespace

TEST(WriteDecimal, WritesWhatToStringWrites)
{
    for (const std::int32_t value : {0, 1, -1, 9, 10, -10, 99, 100, -100, 101, 999, 1000, 65535,
                                     1000000, -1500, INT32_MAX, INT32_MIN, INT32_MIN + 1})
        EXPECT_EQ(Decimal(value), std::to_string(value));
    // Where the number of digits changes.
    for (std::int64_t power = 10; power <= INT32_MAX; power *= 10) {
        // The 64-bit power can pass INT32_MAX and end the loop without overflowing.
        for (const std::int64_t value : {power - 1, power, power + 1, -power + 1, -power, -power - 1})
            EXPECT_EQ(Decimal(static_cast<std::int32_t>(value)), std::to_string(value));
    }
    std::mt19937 random(5);
    std::uniform_int_distribution<std::int32_t> any(INT32_MIN, INT32_MAX);
    for (int i = 0; i < 100000; ++i) {
        // Unshifted values mostly have nine or ten digits; a shift by 30 leaves only -2 to 1.
        const std::int32_t value = any(random) >> (i % 31);  // every number of digits
        ASSERT_EQ(Decimal(value), std::to_string(value));
    }
}
