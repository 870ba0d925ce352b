/*
 * Checks the text-to-integer conversion in two ways: tables of chosen texts with known answers,
 * and generated texts compared with ReferenceSalary. These go through Convert, which turns a
 * ConvertError into an empty optional, so value and refusal are compared in one step. The wording
 * of the error is tested separately, because Convert drops it.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "rules/str_to_int.h"
#include "tests/support/salary_reference.h"

using namespace kovirda;

namespace {

std::optional<std::int32_t> Convert(const std::string &text)
{
    try {
        return StrToInt(text);
    } catch (const ConvertError &) {
        return std::nullopt;
    }
}

}  // namespace

TEST(StrToInt, AcceptedTexts)
{
    // Hex digits fill 32 bits that are read as two's complement, and a minus then negates the
    // result: $FFFFFFFF is -1, so -$FFFFFFFF is 1, while $80000000 negated is itself again.
    // Decimal texts must fit the signed range instead.
    const std::pair<std::string, std::int32_t> cases[] = {
        {"  -42", -42},          {"+7", 7},
        {"$1F", 31},             {"0x10", 16},
        {"0X10", 16},            {"x10", 16},
        {"X1f", 31},             {"012", 12},
        {"-2147483648", INT32_MIN}, {"2147483647", INT32_MAX},
        {"$FFFFFFFF", -1},       {"-$10", -16},
        {"-$80000000", INT32_MIN}, {"$80000000", INT32_MIN},
        {"-$FFFFFFFF", 1},       {"+0x7fffffff", INT32_MAX},
        {"0000000000000012", 12}, {"-00000000002147483648", INT32_MIN},
        {"$000000000FF", 255},   {"0", 0},
        {"-0", 0},               {"     0", 0},
    };
    for (const auto &[text, value] : cases)
        EXPECT_EQ(Convert(text), value) << '"' << text << '"';
}

TEST(StrToInt, RefusedTexts)
{
    // The explicit length 3 keeps the text after the NUL, and splitting the literal stops \0 and 2
    // from merging into one octal escape.
    const std::string cases[] = {
        "12 ",        "1.5",         " ",          "-",           "- 5",
        "\t5",        "$",           "0x",         "2147483648",  "-2147483649",
        "$100000000", "+-5",         "--5",        "5-",          "abc",
        "1e3",        "0x-5",        "$ 5",        "00x10",       "x$10",
        "\n5",        "5\n",         "１２",       "$G",          "+",
        std::string("1\0" "2", 3),
    };
    for (const std::string &text : cases)
        EXPECT_EQ(Convert(text), std::nullopt) << '"' << text << '"';
}

TEST(StrToInt, TheErrorQuotesTheWholeText)
{
    try {
        (void)StrToInt(" 12ab ");
        FAIL() << "no error";
    } catch (const ConvertError &error) {
        EXPECT_STREQ(error.what(), "' 12ab ' is not a valid integer value");
    }
}

// Many short texts from the characters that matter, against an independent reading of the rules.
TEST(StrToInt, AgreesWithTheReferenceOnGeneratedTexts)
{
    const std::string alphabet = " \t+-$xX0123456789aAfFgG";
    // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
    std::mt19937 random(20261215);
    for (int i = 0; i < 200000; ++i) {
        // Lengths run from 0 to 11, so the empty text is compared too.
        std::string text(random() % 12, ' ');
        for (char &c : text)
            c = alphabet[random() % alphabet.size()];
        ASSERT_EQ(Convert(text), kovirda::testing::ReferenceSalary(text)) << '"' << text << '"';
    }
}

TEST(StrToInt, AgreesWithTheReferenceNearTheLimits)
{
    for (const std::string prefix : {"", "+", "-", "$", "-$", "0x", "  -0X"}) {
        for (std::int64_t base : {0x7FFFFFFFll, 0x80000000ll, 0xFFFFFFFFll, 0x100000000ll}) {
            for (std::int64_t delta = -2; delta <= 2; ++delta) {
                const std::int64_t value = base + delta;
                // The prefix decides how the digits are written: 0x80000000 becomes 2147483648
                // after "-" but 80000000 after "$".
                const bool hex = prefix.find_first_of("$xX") != std::string::npos;
                std::stringstream digits;
                if (hex)
                    digits << std::hex;
                digits << value;
                const std::string text = prefix + digits.str();
                EXPECT_EQ(Convert(text), kovirda::testing::ReferenceSalary(text)) << text;
            }
        }
    }
}
