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
    ASSERT_EQ(Compose({u"Kovács Ödön"_qs, u"Győr"_qs, u"Árpád út 12."_qs, u"96-123"_qs, u"$1F"_qs}, record),
              ComposeOutcome::Composed);
    EXPECT_EQ(BytesOf(record), RecordBytes("Kov\xE1" "cs \xD6" "d\xF6n", "Gy\xF5r",
                                           "\xC1rp\xE1" "d \xFAt 12.", "96-123", 31));
}

// The data tool's rows come in UTF-8: the same texts make the same record, or the same refusal.
TEST(Compose, TextsInUtf8ComposeAsTheSameTextsTyped)
{
    const EnteredRecord cases[] = {
        {u"Kovács Ödön"_qs, u"Győr"_qs, u"Árpád út 12."_qs, u"96-123"_qs, u"$1F"_qs},
        {u"Be\u0301la €"_qs, QString(90, u'c'), u"\U0001F44D\U0001F3FD"_qs, u"+36 1 234"_qs, u" -7"_qs},
        {u"N"_qs, {}, {}, u"P"_qs, {}},
        {{}, u"a"_qs, u"b"_qs, u"1"_qs, u"5"_qs},
        {u"N"_qs, {}, {}, u"P"_qs, u"ötven"_qs},
    };
    for (const EnteredRecord &typed : cases) {
        const std::string texts[] = {typed.Name.toStdString(), typed.City.toStdString(),
                                     typed.Address.toStdString(), typed.Phone.toStdString(),
                                     typed.Salary.toStdString()};
        const EnteredUtf8Record utf8{texts[0], texts[1], texts[2], texts[3], texts[4]};
        const auto outcome = [](const auto &entered) {
            TAddressRecord record = Filled('Z');
            try {
                const ComposeOutcome composed = Compose(entered, record);
                return std::to_string(static_cast<int>(composed)) + ":" + BytesOf(record);
            } catch (const ConvertError &error) {
                return std::string(error.what()) + ":" + BytesOf(record);
            }
        };
        EXPECT_EQ(outcome(utf8), outcome(typed)) << texts[0];
    }
}

TEST(Compose, NameAndPhoneAreRequiredAndNothingChangesWithout)
{
    for (const EnteredRecord &entered : {EnteredRecord{u""_qs, u"a"_qs, u"b"_qs, u"1"_qs, u"5"_qs},
                                         EnteredRecord{u"N"_qs, u"a"_qs, u"b"_qs, u""_qs, u"x"_qs}}) {
        TAddressRecord record = Filled('Z');
        EXPECT_EQ(Compose(entered, record), ComposeOutcome::NameOrPhoneMissing);
        EXPECT_EQ(BytesOf(record), BytesOf(Filled('Z')));
    }
}

TEST(Compose, ABadSalaryIsQuotedAsTyped)
{
    const auto salary = [](QString text) { return EnteredRecord{u"N"_qs, {}, {}, u"P"_qs, text}; };
    EXPECT_EQ(ConvertErrorOf(salary(u"ezer"_qs)), "'ezer' is not a valid integer value");
    EXPECT_EQ(ConvertErrorOf(salary(u"ötven"_qs)), "'ötven' is not a valid integer value");
    EXPECT_EQ(ConvertErrorOf(salary(u"123456789012345678"_qs)),
              "'123456789012345678' is not a valid integer value");
    EXPECT_EQ(ConvertErrorOf(salary(u"€ 5"_qs)), "'€ 5' is not a valid integer value");
    EXPECT_EQ(ConvertErrorOf(salary(u"   1"_qs)), "(composed)");
    EXPECT_EQ(ConvertErrorOf(salary(u"               -0000000000012"_qs)), "(composed)");
}
