/*
 * Checks which records a search text finds, with the text given in UTF-8 and the records holding
 * Windows-1250 bytes. A RecordMatcher is built once from the text and then marks a whole batch
 * through Match, one flag for each record in the same order. MatchesPlainly answers for a single
 * record, and the telephone and random tests hold the two to the same answers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/find.h"
#include "tests/data/random_records.h"
#include "tests/support/record_buffer.h"
#include "tests/support/record_bytes.h"

using namespace kovirda;
using namespace kovirda::data;
using namespace kovirda::testing;

namespace {

std::vector<char> Matched(const std::string &text, const std::vector<TAddressRecord> &records)
{
    RecordMatcher matcher(text);
    std::vector<char> matched;
    matcher.Match(records, matched);
    return matched;
}

}  // namespace

TEST(RecordMatcher, ComparesWithoutCaseAndAccentsWithinOneText)
{
    // Kovács Béla, Győr, Fő utca 1., 06-30; STRAßE 5, with ß (whose fold is "ss") and €.
    const std::vector<TAddressRecord> records = {
        RecordOf(RecordBytes("Kov\xE1" "cs B\xE9la", "Gy\xF5r", "F\xF5 utca 1.", "06-30", 1)),
        RecordOf(RecordBytes("Stra\xDF" "e \x80", "", "", "5", 2)),
        RecordOf(RecordBytes(std::string("Before\0hidden", 13), "", "", "7", 3)),  // shown up to the zero
    };
    // A word has to lie within one field: belagyor runs from the end of the name into the city and
    // finds nothing. An empty text finds every record. The e with a combining accent finds every
    // record too, since the accent is dropped and each of them has an e.
    const std::pair<std::string, std::vector<char>> cases[] = {
        {"kovacs", {1, 0, 0}}, {"KOVÁCS BÉLA", {1, 0, 0}}, {"győr", {1, 0, 0}}, {"GYOR", {1, 0, 0}},
        {"fo utca", {1, 0, 0}}, {"-30", {1, 0, 0}}, {"strasse", {0, 1, 0}}, {"STRAẞE", {0, 1, 0}},
        {"€", {0, 1, 0}}, {"hidden", {0, 0, 0}}, {"before", {0, 0, 1}}, {"belagyor", {0, 0, 0}},
        {"", {1, 1, 1}}, {"e\xCC\x81", {1, 1, 1}},
        // Several words: each in some text, in any order.
        {"béla kovács", {1, 0, 0}}, {"kovacs  GYOR", {1, 0, 0}}, {"utca kovacs 30", {1, 0, 0}},
        {"kovacs strasse", {0, 0, 0}}, {"kovacs pecs", {0, 0, 0}}, {"€ strasse", {0, 1, 0}},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(Matched(text, records), expected) << text;
}

TEST(RecordMatcher, ATelephoneIsFoundHoweverWritten)
{
    const std::vector<TAddressRecord> records = {
        RecordOf(RecordBytes("A", "", "", "06 30 123 4567", 1)),
        RecordOf(RecordBytes("B", "", "", "+36301234567", 2)),
        RecordOf(RecordBytes("C", "", "", "06-30-123-4567", 3)),
        RecordOf(RecordBytes("D", "", "", "(06 30) 123 45 67", 4)),
        RecordOf(RecordBytes("E", "", "Kossuth u. 30. 123", "06 1 301 2345", 5)),
        RecordOf(RecordBytes("F", "", "", "0036 30 123 4567 (mobil)", 6)),
    };
    // Only the fifth record has another number; the other five write the same one with 06, +36 or
    // 0036 in front.
    const std::vector<char> all = {1, 1, 1, 1, 0, 1};
    // Five digits, as in 30 123, are still two words, so the fifth record matches by its address.
    // Seven digits are taken as a telephone. The text 1 301 2345 is one too: as separate words it
    // would also be found in +36301234567, but the second record must not match.
    const std::pair<std::string, std::vector<char>> cases[] = {
        {"06 30 123 4567", all}, {"+36301234567", all}, {"06-30-123-4567", all}, {"(06 30) 123 45 67", all},
        {"+36 30 123 4567", all}, {"0036301234567", all}, {"30/123-4567", all}, {"1234567", all},
        {"06 30 123 4568", {0, 0, 0, 0, 0, 0}},
        // Too few digits for a telephone: words, found as written.
        {"30 123", {1, 1, 1, 1, 1, 1}}, {"301", {0, 1, 0, 0, 1, 0}},
        {"+36 1 301 2345", {0, 0, 0, 0, 1, 0}}, {"1 301 2345", {0, 0, 0, 0, 1, 0}},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(Matched(text, records), expected) << text;
        RecordMatcher matcher(text);
        for (std::size_t i = 0; i < records.size(); ++i)
            EXPECT_EQ(matcher.MatchesPlainly(records[i]), expected[i] != 0) << text << " record " << i;
    }
}

TEST(RecordMatcher, MatchesAsItsPlainTwinOverRandomRecords)
{
    // The fixed seed keeps the records the same from run to run.
    RandomRecords random(20261215);
    std::vector<TAddressRecord> records;
    for (int i = 0; i < 3000; ++i)
        records.push_back(random.Next());
    // Texts of one and two bytes hit often; each found by the batch exactly where the plain way
    // finds it.
    const std::vector<std::string> texts = {"a", "e", "ab", "o", "\\", ";", "ss", "x1", "é", "ő", "€", "\t",
                                            "a e", "é o", "1 2", "12345678"};
    // Counts the hits, because two ways that never found anything would also agree. More than 3000
    // of the 48000 comparisons must be matches.
    std::size_t found = 0;
    for (const std::string &text : texts) {
        RecordMatcher matcher(text);
        std::vector<char> matched;
        matcher.Match(records, matched);
        for (std::size_t i = 0; i < records.size(); ++i) {
            ASSERT_EQ(matched[i] != 0, matcher.MatchesPlainly(records[i])) << text << " record " << i;
            found += matched[i] != 0;
        }
    }
    EXPECT_GT(found, 3000U);
}

TEST(RecordMatcher, TextThatIsNotUtf8IsRefused)
{
    // 0xE1 begins a three-byte sequence in UTF-8, and the c after it cannot continue one. The
    // constructor itself must throw, before any record is compared.
    EXPECT_THROW(RecordMatcher("Kov\xE1" "cs"), std::runtime_error);
}
