/*
 * Sends one CSV row at a time through the reader and the row composer, and checks the stored
 * record, the refusal text and its cause, the hints about the salary and the notes on what storing
 * changed. ComposeRow is the path the row tests take: it builds a fresh reader, composer and
 * target record for each call, so cases share no state and may run in any order. Expected records
 * come from bytes written by hand, from the rule in rules/compose.h, or from a second, plainer row
 * that must compose to the same bytes.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <optional>
#include <random>

#include "data/csv/csv_reader.h"
#include "data/csv/csv_source.h"
#include "data/import/row_composer.h"
#include "rules/compose.h"
#include "rules/error_text.h"
#include "rules/str_to_int.h"
#include "tests/data/capture.h"
#include "tests/data/random_records.h"
#include "tests/support/record_bytes.h"
#include "tests/support/record_buffer.h"

using namespace kovirda;
using namespace kovirda::data;
using namespace kovirda::testing;

namespace {

// What one call of ComposeRow leaves behind, taken out of the composer's result so that a test can
// look at it after the reader and the composer are gone.
struct Outcome {
    std::string refusal;
    RefusalCause cause = RefusalCause::Other;
    StoredTexts stored{};
    std::string record;  // the record's bytes when composed
    // The salary written in plain digits. It can be filled for a refused row too: "1 250 000,50
    // Ft" is refused and gives "1250000" here.
    std::string plainSalary;
};

Outcome ComposeRow(const std::string &row)
{
    // The line end is added here, so cases give the row without one. Just one row is read: a case
    // that needs a line end inside a field must quote it.
    PiecewiseSource source(row + "\r\n", 1 << 20);
    CsvReader reader(source, ',', RowComposer::FieldCount, RowComposer::KeptBytes);
    const CsvReader::Row *read = reader.Next();
    EXPECT_NE(read, nullptr);
    // The record starts full of 'Z' and not of zeros. A refused row must leave every 'Z' standing,
    // and a composed one must overwrite them all, zeros past each text included; a zeroed record
    // would hide a failure of either kind.
    TAddressRecord record = RecordOf(std::string(sizeof(TAddressRecord), 'Z'));
    RowComposer composer;
    Outcome outcome;
    SourceRow taken;
    TakeCsvRow(*read, taken);
    const ComposedRow composed = composer.Compose(taken, record);
    outcome.refusal = composed.Refusal;
    outcome.cause = composed.Cause;
    outcome.stored = composed.Stored;
    outcome.plainSalary = composed.PlainSalary;
    // Copied whether or not the row was refused, so that the tests can also see that a refusal
    // wrote nothing.
    outcome.record.assign(reinterpret_cast<const char *>(&record), sizeof record);
    return outcome;
}

// For rows that must be taken. A refusal is reported with its text and the 'Z' bytes still come
// back, so the caller's comparison fails as well.
std::string Composed(const std::string &row)
{
    const Outcome outcome = ComposeRow(row);
    EXPECT_EQ(outcome.refusal, "") << row;
    return outcome.record;
}

// The record the window's own rule makes of the same five texts, from zero bytes.
std::string ByTheRule(const std::vector<std::string> &fields)
{
    // ComposeRow starts from 'Z' bytes and this from zeros, so equal results also show that the
    // composer leaves nothing of what the record held before. `fields` must have five entries, in
    // the order of the columns.
    TAddressRecord record;
    std::memset(&record, 0, sizeof record);
    const EnteredRecord entered{fields[0], fields[1], fields[2], fields[3], fields[4]};
    EXPECT_EQ(Compose(entered, record), ComposeOutcome::Composed);
    return BytesOf(record);
}

}  // namespace

TEST(RowComposer, ARowBecomesTheRecordNewDataMakes)
{
    // Expected texts are Windows-1250 bytes. Literals such as "Kov\xE1" "cs" are split because a
    // hex escape takes in each hex digit that follows, and 'c' is one. The thumb and its skin tone
    // are two code points but become a single '?'. $1F is 1 * 16 + 15 = 31.
    const struct {
        const char *what;
        std::string row;
        std::string record;
    } cases[] = {
        {"Hungarian letters", "Kovács Ödön,Győr,Árpád út 12.,96-123,450000",
         RecordBytes("Kov\xE1" "cs \xD6" "d\xF6n", "Gy\xF5r", "\xC1rp\xE1" "d \xFAt 12.", "96-123",
                     450000)},
        {"texts cut to 50, 80, 50 and 20 characters",
         std::string(60, 'n') + "," + std::string(90, 'c') + "," + std::string(51, 'a') + "," +
             std::string(25, '7') + ",1",
         RecordBytes(std::string(50, 'n'), std::string(80, 'c'), std::string(50, 'a'),
                     std::string(20, '7'), 1)},
        {"a letter and its combining accent stored as one", "Be\u0301la,,,1,",
         RecordBytes("B\xE9la", "", "", "1", 0)},
        {"what the code page cannot hold becomes '?'", "Ñandú 👍🏽,,,1,0",
         RecordBytes("?and\xFA ?", "", "", "1", 0)},
        {"a byte order mark inside a field is a character like any other", "N,\uFEFFx,,1,0",
         RecordBytes("N", "?x", "", "1", 0)},
        {"the C1 controls that stand for undefined bytes go back to them",
         "\u0081\u0083,\u0088,\u0090,\u0098,0", RecordBytes("\x81\x83", "\x88", "\x90", "\x98", 0)},
        {"a quoted field keeps its line end", "\"két\r\nsor\",,,1,0",
         RecordBytes("k\xE9t\r\nsor", "", "", "1", 0)},
        {"hexadecimal salary", "N,,,P,$1F", RecordBytes("N", "", "", "P", 31)},
        {"salary with spaces and a sign", "N,,,P,  -42", RecordBytes("N", "", "", "P", -42)},
        {"no salary is 0", "N,,,P,", RecordBytes("N", "", "", "P", 0)},
        {"the lowest salary", "N,,,P,-2147483648", RecordBytes("N", "", "", "P", INT32_MIN)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Composed(c.row), c.record) << c.what;
}

TEST(RowComposer, RefusedRowsSayWhyAndLeaveTheRecordAlone)
{
    const std::string emoji = "\xF0\x9F\x91\x8D";
    std::string halfEmoji;
    // The limit of 32,767 counts UTF-16 units. This emoji takes two, so 16,384 of them make
    // 32,768, one too many, though they are only 16,384 code points.
    for (int i = 0; i < 16384; ++i)
        halfEmoji += emoji;
    // Rows with a zero character give their length (12 and 8), since a string made from a bare
    // literal would end at the zero. The empty row still reads as one empty field, hence "found
    // 1".
    const struct {
        std::string row;
        std::string refusal;
    } cases[] = {
        {",Pécs,,1,2", NameAndPhoneRequired},
        {"Név,Pécs,,,2", NameAndPhoneRequired},
        {",,,,", "the name and the telephone are both empty: " + std::string(NameAndPhoneRequired)},
        {",,,,0", "the name and the telephone are both empty: " + std::string(NameAndPhoneRequired)},
        {"N,,,P,abc", "'abc' is not a valid integer value."},
        {"N,,,P,2147483648", "'2147483648' is not a valid integer value."},
        {"N,,,P,12 ", "'12 ' is not a valid integer value."},
        {"N,,,P,ötven", "'ötven' is not a valid integer value."},
        {"N,,,P,1,extra", "expected 5 fields, found 6"},
        {"N,P", "expected 5 fields, found 2"},
        // What is wrong with a field itself comes before what composing finds, in field order.
        {"N\xF5,,,,1", "the Név field is not valid UTF-8"},
        {"N,x\xF5,,P,abc", "the Város field is not valid UTF-8"},
        {std::string("N,x\0y,,P,abc", 12), "the Város field holds a zero character"},
        {std::string("N,,\0,P,1", 8), "the Utca,hsz,emelet,ajtó field holds a zero character"},
        {"N,,,P\xC3\xA9\xF5,1", "the Telefon field is not valid UTF-8"},
        {"", "expected 5 fields, found 1"},
        {"N\xF5,,,P,1", "the Név field is not valid UTF-8"},
        {"N,,,P,1\xC3", "the Fizetés field is not valid UTF-8"},
        {"N,x\"y,,P,1", "a quote inside a field that does not start with one"},
        {"\"N\"x,,,P,1", "text after the closing quote of a field"},
        {"N,\"open,,P,1", "a quoted field that is never closed"},
        {"N,,\r,P,1", "a CR not followed by LF outside quotes; rows must end with CRLF or LF"},
        {std::string(32768, 'a') + ",,,P,1", "the Név field is longer than 32,767 characters"},
        {"N,,," + std::string(200000, '1') + ",1", "the Telefon field is longer than 32,767 characters"},
        {"N," + halfEmoji + ",,P,1", "the Város field is longer than 32,767 characters"},
    };
    for (const auto &c : cases) {
        const Outcome outcome = ComposeRow(c.row);
        // Some rows are hundreds of thousands of bytes long, so a failure shows just the first 40.
        EXPECT_EQ(outcome.refusal, c.refusal) << c.row.substr(0, 40);
        EXPECT_EQ(outcome.record, std::string(sizeof(TAddressRecord), 'Z')) << c.row.substr(0, 40);
    }
    // As long as an edit holds is still taken, and cut to the field.
    EXPECT_EQ(Composed(std::string(32767, 'a') + ",,,P,1"),
              RecordBytes(std::string(50, 'a'), "", "", "P", 1));
}

TEST(RowComposer, RandomRowsComposeAsTheRuleComposesTheirTexts)
{
    // The seed is fixed, so a failing row comes up again on the next run.
    std::mt19937 random(77);
    // No piece holds a comma, a quote or a line end, so the fields can be joined without quoting
    // and still read back as five. The order matters: the salary picks "0" and "7" by their
    // places, 15 and 16.
    const std::string pieces[] = {"a", "Q", " ", "é", "ő", "Ő", "€", "–", "ñ", "\u0301", "\u030B",
                                  "👍", "🏽", "\u200D", "ß", "0", "7", "-", "$", "x", "\u0081",
                                  "ˇ", "\u02FF", "\u0300", "ÿ"};
    for (int i = 0; i < 2000; ++i) {
        std::vector<std::string> fields(5);
        for (std::size_t f = 0; f < fields.size(); ++f) {
            // The first four fields get at least one piece, because a row without a name or a
            // telephone is refused for that. The salary may stay empty. Up to 95 pieces for the
            // city and 30 for the telephone run past the 80 and 20 characters stored.
            const int length = std::uniform_int_distribution<int>(f == 4 ? 0 : 1, f == 1 ? 95 : 30)(random);
            for (int k = 0; k < length; ++k) {
                // Salaries are digits now and then, so that some are taken.
                const std::size_t pick =
                    f == 4 && i % 2 ? 15 + std::uniform_int_distribution<std::size_t>(0, 1)(random)
                                    : std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random);
                fields[f] += pieces[pick];
            }
        }
        // The comma is left out only while the row is empty. This works because the name has at
        // least one piece; an empty first field would lose its comma.
        std::string row;
        for (const std::string &field : fields)
            row += (row.empty() ? "" : ",") + field;
        const Outcome outcome = ComposeRow(row);
        // StrToInt decides whether the row should be taken. An empty salary is not given to it,
        // since the composer stores that as 0.
        bool valid = true;
        try {
            if (!fields[4].empty())
                (void)StrToInt(fields[4]);
        } catch (const ConvertError &) {
            valid = false;
        }
        if (valid)
            ASSERT_EQ(outcome.record, ByTheRule(fields)) << row;
        else
            ASSERT_EQ(outcome.refusal, "'" + fields[4] + "' is not a valid integer value.") << row;
    }
}

TEST(RowComposer, RefusalsThatPointToTheWholeInputSaySo)
{
    // One fraction after ungrouped digits has its own cause, grouped digits with a fraction that
    // is not zero have another, and 1.2.3 is neither, its groups not being three digits long.
    // Salaries with a comma are quoted so that they stay one field.
    const std::pair<std::string, RefusalCause> cases[] = {
        {"N,,,P,5475290.0", RefusalCause::SalaryWithFraction},
        {"N,,,P,  -12.50", RefusalCause::SalaryWithFraction},
        {"N,,,P,\"7,0\"", RefusalCause::SalaryWithFraction},
        {"N,,,P,1.2.3", RefusalCause::Other},
        {"N,,,P,\"350 000,50\"", RefusalCause::SalaryWithFiller},
        {"N,,,P,\"1.250.000,05 HUF\"", RefusalCause::SalaryWithFiller},
        {"N,,,P,.5", RefusalCause::Other},
        {"N,,,P,ezer", RefusalCause::Other},
        {"K\xF5r\xF6s,,,P,1", RefusalCause::NotUtf8ButWindows1250},
        {"N\x81,,,P,1", RefusalCause::Other},  // no Windows-1250 text holds 0x81
        {"N,,,P", RefusalCause::Other},
    };
    for (const auto &[row, cause] : cases) {
        const Outcome outcome = ComposeRow(row);
        EXPECT_NE(outcome.refusal, "") << row;
        EXPECT_EQ(outcome.cause, cause) << row;
    }
}

TEST(RowComposer, GroupedDigitsAreWrittenPlainly)
{
    // Groups must be three digits after a first one of at most three, parted by a single
    // separator, with Ft or HUF as the only units. So "350 00", "3500 000" and "350  000" give
    // nothing.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"350 000", "350000"},
        {"350 000 Ft", "350000"},
        {"350\xC2\xA0" "000\xC2\xA0" "Ft", "350000"},  // no-break spaces, as a Hungarian spreadsheet groups
        {"1\xE2\x80\xAF" "250\xE2\x80\xAF" "000", "1250000"},
        {"1.250.000", "1250000"},
        {" 12 345 678 HUF ", "12345678"},
        {"-1 000", "-1000"},
        {"350000 Ft", "350000"},
        {"350000HUF", "350000"},
        {"350000", std::nullopt},  // the rule takes it: nothing to hint
        {"350 00", std::nullopt},
        {"3500 000", std::nullopt},
        {"350  000", std::nullopt},
        {"350 000 EUR", std::nullopt},
        {"Ft", std::nullopt},
        {"1.2.3", std::nullopt},
        {"", std::nullopt},
        {"ezer", std::nullopt},
    };
    for (const auto &[salary, plain] : cases)
        EXPECT_EQ(UngroupedSalary(salary), plain) << salary;
    // The fraction of 50 keeps the row refused, while the hint still carries the whole forints.
    const Outcome refused = ComposeRow("N,,,P,\"1 250 000,50 Ft\"");
    EXPECT_EQ(refused.refusal, "'1 250 000,50 Ft' is not a valid integer value.");
    EXPECT_EQ(refused.plainSalary, "1250000");
}

TEST(RowComposer, MoneyAsHungarianWritesItIsReadForItsWholeForints)
{
    // Each row stands beside the plain row it must equal, or beside nothing when it must be
    // refused. A fraction of zeros (",00" or ",0") is dropped; ",50" is refused, so no part of an
    // amount is lost unnoticed.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"N,,,P,350 000", "N,,,P,350000"},
        {"N,,,P,\"350 000,00 Ft\"", "N,,,P,350000"},
        {"N,,,P,350\xC2\xA0" "000\xC2\xA0" "Ft", "N,,,P,350000"},
        {"N,,,P,1\xE2\x80\xAF" "250\xE2\x80\xAF" "000", "N,,,P,1250000"},
        {"N,,,P,1.250.000 HUF", "N,,,P,1250000"},
        {"N,,,P,\"1.250.000,0\"", "N,,,P,1250000"},
        {"N,,,P,420000 HUF", "N,,,P,420000"},
        {"N,,,P,\"350 000,50 Ft\"", std::nullopt},
        {"N,,,P,\"350 000,505\"", std::nullopt},
        {"N,,,P,350 000 EUR", std::nullopt},
    };
    for (const auto &[row, plain] : cases) {
        const Outcome outcome = ComposeRow(row);
        if (plain) {
            EXPECT_EQ(outcome.refusal, "") << row;
            // The row is known to be taken by now, so a plain row that was itself refused would
            // show its 'Z' bytes and not match.
            EXPECT_EQ(outcome.record, ComposeRow(*plain).record) << row;
        }
        else
            EXPECT_NE(outcome.refusal, "") << row;
    }
}

TEST(RowComposer, AComposedRowSaysWhatStoringChanged)
{
    // A '?' typed in the row does not count as a replacement: "Ñ?" counts 1, for the Ñ. In the
    // last row 79 letters and the emoji's single '?' fill the 80 places of the city, so the x is
    // cut and both marks are set; the telephone's 20 digits fit and its line end is cut.
    const struct {
        std::string row;
        std::array<std::pair<bool, std::size_t>, 4> stored;  // cut, and how many "?" replace characters
    } cases[] = {
        {"Kovács?,Győr,,1,1", {{{false, 0}, {false, 0}, {false, 0}, {false, 0}}}},
        {std::string(51, 'n') + ",日本,Ñ?,1,1", {{{true, 0}, {false, 2}, {false, 1}, {false, 0}}}},
        {"N," + std::string(79, 'c') + "👍🏽x,,\"12345678901234567890\r\n\",1",
         {{{false, 0}, {true, 1}, {false, 0}, {true, 0}}}},
    };
    for (const auto &c : cases) {
        const Outcome outcome = ComposeRow(c.row);
        // Stops here on a refusal, as the notes below are about a stored record.
        ASSERT_EQ(outcome.refusal, "") << c.row;
        // The four texts in column order; the salary has no such note.
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(outcome.stored[i].Cut, c.stored[i].first) << c.row << " field " << i;
            EXPECT_EQ(outcome.stored[i].Replaced, c.stored[i].second) << c.row << " field " << i;
        }
    }
}
