/*
 * Checks the bytes Compose writes on success, and that a missing field or a bad salary leaves the
 * record alone. Records start filled with one known byte, so any change shows when their bytes are
 * compared.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "rules/compose.h"
#include "rules/str_to_int.h"
#include "tests/support/record_bytes.h"
#include "tests/support/record_buffer.h"

using namespace kovirda;
using namespace kovirda::testing;

namespace {

TAddressRecord Filled(char byte)
{
    TAddressRecord record;
    std::memset(&record, byte, sizeof record);
    return record;
}

// Compose's outcome is dropped, so "(composed)" means only that nothing was thrown; the entry
// needs a name and a phone for it to mean success.
std::string ConvertErrorOf(const EnteredRecord &entered)
{
    TAddressRecord record = Filled('Z');
    try {
        (void)Compose(entered, record);
    } catch (const ConvertError &error) {
        EXPECT_EQ(BytesOf(record), BytesOf(Filled('Z'))) << "the record changed";
        return error.what();
    }
    return "(composed)";
}

}  // namespace

TEST(Compose, FiveTextsBecomeARecord)
{
    TAddressRecord record = Filled('\0');
    ASSERT_EQ(Compose({"Kovács Ödön", "Győr", "Árpád út 12.", "96-123", "$1F"}, record),
              ComposeOutcome::Composed);
    // The literals are split because a hex escape would take the following c or d as another
    // digit. "$1F" is hexadecimal: 16 + 15 = 31.
    EXPECT_EQ(BytesOf(record), RecordBytes("Kov\xE1" "cs \xD6" "d\xF6n", "Gy\xF5r",
                                           "\xC1rp\xE1" "d \xFAt 12.", "96-123", 31));
}

TEST(Compose, NameAndPhoneAreRequiredAndNothingChangesWithout)
{
    // The second entry's salary is no number either: the missing phone must be reported before the
    // salary is converted, or Compose would throw.
    for (const EnteredRecord &entered : {EnteredRecord{"", "a", "b", "1", "5"},
                                         EnteredRecord{"N", "a", "b", "", "x"}}) {
        TAddressRecord record = Filled('Z');
        EXPECT_EQ(Compose(entered, record), ComposeOutcome::NameOrPhoneMissing);
        EXPECT_EQ(BytesOf(record), BytesOf(Filled('Z')));
    }
}

TEST(Compose, ABadSalaryIsQuotedAsTyped)
{
    const auto salary = [](std::string_view text) { return EnteredRecord{"N", {}, {}, "P", text}; };
    EXPECT_EQ(ConvertErrorOf(salary("ezer")), "'ezer' is not a valid integer value");
    EXPECT_EQ(ConvertErrorOf(salary("ötven")), "'ötven' is not a valid integer value");
    EXPECT_EQ(ConvertErrorOf(salary("123456789012345678")),
              "'123456789012345678' is not a valid integer value");
    EXPECT_EQ(ConvertErrorOf(salary("€ 5")), "'€ 5' is not a valid integer value");
    EXPECT_EQ(ConvertErrorOf(salary("\x1b[2J5")), "'\x1b[2J5' is not a valid integer value");
    EXPECT_EQ(ConvertErrorOf(salary("\t5")), "'\t5' is not a valid integer value");
    // Leading spaces are accepted, unlike the tab above.
    EXPECT_EQ(ConvertErrorOf(salary("   1")), "(composed)");
    EXPECT_EQ(ConvertErrorOf(salary("               -0000000000012")), "(composed)");
}
