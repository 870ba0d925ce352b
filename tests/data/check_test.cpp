/*
 * Checks the findings reported for damaged records and odd file sizes, comparing whole messages
 * and their order. The record tests build raw bytes with RecordBytes, damage some of them where
 * needed, and pass them through FindingsOf to RecordFindings. The file test gives FileFindings a
 * size alone, so it needs no file of over 2 GB.
 */
#include <gtest/gtest.h>

#include "data/check.h"
#include "storage/data_file.h"
#include "tests/data/random_records.h"
#include "tests/support/record_bytes.h"

using namespace kovirda;
using namespace kovirda::data;
using namespace kovirda::testing;

namespace {

std::vector<std::string> FindingsOf(const std::string &recordBytes)
{
    return RecordFindings(RecordOf(recordBytes));
}

using Findings = std::vector<std::string>;

}  // namespace

TEST(Check, ASoundRecordHasNoFindings)
{
    // The literals hold Windows-1250 bytes. "Kov\xE1" is closed before "cs" because a hexadecimal
    // escape takes in as many digits as follow, and c is one.
    EXPECT_EQ(FindingsOf(RecordBytes("Kov\xE1" "cs", "Gy\xF5r", "F\xF5 u. 1", "96-123", -5)), Findings{});
    // Full fields, and bytes past a text's length, are no concern.
    EXPECT_EQ(FindingsOf(RecordBytes(std::string(50, 'n'), std::string(80, 'c'), std::string(50, 'a'),
                                     std::string(20, 'p'), 0)),
              Findings{});
    std::string leftovers = RecordBytes("Ab", "", "", "1", 0, 1, '\x81');
    // A zero byte counts only within a text's length. This one stands past the two letters of the
    // name, so no finding is expected.
    leftovers[3] = '\0';
    EXPECT_EQ(FindingsOf(leftovers), Findings{});
}

TEST(Check, LengthsAboveTheCapacityAreNamedByField)
{
    std::string record = RecordBytes(std::string(50, 'n'), std::string(80, 'c'), "", "", 0);
    // 51 is the first length too long for the name, and 255 the largest a byte can hold. The
    // address gets exactly its capacity of 50, which is allowed and must stay out of the findings.
    record[NameField.lengthAt] = static_cast<char>(51);
    record[CityField.lengthAt] = static_cast<char>(255);
    record[AddressField.lengthAt] = static_cast<char>(50);
    record[PhoneField.lengthAt] = static_cast<char>(21);
    // The areas past a length above the capacity hold the next field's bytes: the record's
    // own zero bytes in the address, say, are no finding of the address's.
    std::memset(record.data() + AddressField.lengthAt + 1, 'a', 50);
    std::memset(record.data() + PhoneField.lengthAt + 1, 'p', 20);
    EXPECT_EQ(FindingsOf(record),
              (Findings{"Név: length 51 is above the field's capacity of 50",
                        "Város: length 255 is above the field's capacity of 80",
                        "Telefon: length 21 is above the field's capacity of 20"}));
}

TEST(Check, AZeroByteWithinATextIsFound)
{
    // The explicit lengths keep the zero bytes, at which a string made from a plain literal would
    // end. Characters are counted from 1, so the zero after "Kiss" is character 5 of 10. In the
    // telephone the literal is split after \0, since "\030" would be a single octal escape.
    EXPECT_EQ(FindingsOf(RecordBytes(std::string("Kiss\0P\xE9ter", 10), std::string("\0Eger", 5), "",
                                     std::string("06\0" "30", 5), 0)),
              (Findings{"Név: a zero byte at character 5 of 10; the window shows only what comes before it",
                        "Város: a zero byte at character 1 of 5; the window shows only what comes before it",
                        "Telefon: a zero byte at character 3 of 5; the window shows only what comes before it"}));
}

TEST(Check, BytesTheCodePageLeavesUndefinedAreFound)
{
    // These are the five values Windows-1250 leaves undefined, spread over three fields. The
    // address holds their defined neighbours 0x80, 0x82 and 0x84 and must bring no finding.
    // Several bad bytes in one text share one message.
    EXPECT_EQ(FindingsOf(RecordBytes("A\x81" "B\x83", "\x88", "ok \x80\x82\x84", "\x90\x98", 0)),
              (Findings{"Név: bytes Windows-1250 leaves undefined: 0x81 at character 2, 0x83 at character 4",
                        "Város: bytes Windows-1250 leaves undefined: 0x88 at character 1",
                        "Telefon: bytes Windows-1250 leaves undefined: 0x90 at character 1, 0x98 at character 2"}));
}

TEST(Check, OneTextMayHoldEveryKindOfDamage)
{
    std::string record = RecordBytes(std::string("\x98\0", 2) + std::string(48, 'x'), "", "", "1", 0);
    // The text fills the 50 bytes of the field while its length claims 52. The other two checks
    // still run, over the capacity only: the zero byte is reported at character 2 of 50, not of
    // 52.
    record[NameField.lengthAt] = static_cast<char>(52);
    EXPECT_EQ(FindingsOf(record),
              (Findings{"Név: length 52 is above the field's capacity of 50",
                        "Név: a zero byte at character 2 of 50; the window shows only what comes before it",
                        "Név: bytes Windows-1250 leaves undefined: 0x98 at character 1"}));
}

TEST(Check, ARecordWithoutANameOrTelephoneIsFound)
{
    const std::string tail = ": the window requires both, so an export of this record does not import back";
    // A text counts as empty when nothing comes before its first zero byte. "\0Kiss" has length 5
    // and still gives "name empty", after the finding about the zero byte itself. When both fields
    // are empty, one message names them together.
    const std::pair<std::string, Findings> cases[] = {
        {std::string(212, '\0'), {"name and telephone empty" + tail}},
        {RecordBytes(std::string("\0Kiss", 5), "Eger", "", "1", 0),
         {"Név: a zero byte at character 1 of 5; the window shows only what comes before it",
          "name empty" + tail}},
        {RecordBytes("Kiss", "Eger", "", "", 0), {"telephone empty" + tail}},
        {RecordBytes(" ", "", "", " ", 0), {}},  // spaces are a name and a telephone
    };
    for (const auto &[record, findings] : cases)
        EXPECT_EQ(FindingsOf(record), findings) << record.substr(0, 5);
}

TEST(Check, StrayBytesAndUnreachableRecordsAreFileFindings)
{
    constexpr std::int64_t Rec = 212;
    constexpr std::int64_t FirstUnreachable = std::int64_t{LastReachableRecord} + 1;
    // The sizes stand on both sides of each limit. FirstUnreachable whole records are still fine,
    // one more gives a range with equal ends, and five more give 641 to 645. Remainders of 1 and
    // 211 are the smallest and largest a 212-byte record allows, and 1 also checks the singular
    // "byte". With both kinds of finding, the unreachable records come first.
    const std::pair<std::int64_t, Findings> cases[] = {
        {0, {}},
        {3 * Rec, {}},
        {FirstUnreachable * Rec, {}},
        {Rec + 1, {"1 stray byte after the last whole record; the next append overwrites them"}},
        {2 * Rec + 211, {"211 stray bytes after the last whole record; the next append overwrites them"}},
        {(FirstUnreachable + 1) * Rec,
         {"records 10,129,641 to 10,129,641 lie past record 10,129,640, the last one a seek can reach; "
          "the window cannot show them"}},
        {(FirstUnreachable + 5) * Rec + 7,
         {"records 10,129,641 to 10,129,645 lie past record 10,129,640, the last one a seek can reach; "
          "the window cannot show them",
          "7 stray bytes after the last whole record; the next append overwrites them"}},
    };
    for (const auto &[size, findings] : cases)
        EXPECT_EQ(FileFindings(size), findings) << size;
}
