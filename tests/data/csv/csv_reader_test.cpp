/*
 * Checks how CSV text is split into rows, fields, line numbers and problems. Most tests go through
 * ExpectRows, which has ReadAll read the text in several piece sizes and compares the copied rows
 * with the expected ones. The tests of limits and of long rows drive the reader directly, and one
 * test compares two readings of random text with each other instead of with a known answer.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "data/csv/csv_reader.h"
#include "tests/data/capture.h"

using namespace kovirda::data;
using namespace kovirda::testing;

namespace {

// A row's values copied out of the reader, so that whole readings can be compared after the reader
// has moved on or is gone.
struct ReadRow {
    std::int64_t line;
    std::vector<std::string> fields;  // the kept ones
    std::size_t count;                // all of them
    CsvProblem problem = CsvProblem::None;

    bool operator==(const ReadRow &) const = default;
};

// GoogleTest finds this operator by its argument and prints rows with it when a comparison fails.
std::ostream &operator<<(std::ostream &out, const ReadRow &row)
{
    out << "{line " << row.line << ", " << row.count << " fields:";
    for (const std::string &field : row.fields)
        out << " [" << field << "]";
    return out << ", problem " << Describe(row.problem) << "}";
}

// The loop ends at the null that Next returns after the last row. A broken row does not end it, as
// it comes back as a row with its problem set.
std::vector<ReadRow> ReadAll(const std::string &text, std::size_t piece, char delimiter = ',',
                             std::size_t keptFields = 5, std::size_t keptBytes = 1000)
{
    PiecewiseSource source(text, piece);
    CsvReader reader(source, delimiter, keptFields, keptBytes);
    std::vector<ReadRow> rows;
    while (const CsvReader::Row *row = reader.Next()) {
        ReadRow read{row->Line, {}, row->FieldCount, row->Problem};
        for (std::size_t i = 0; i < row->Kept(); ++i)
            read.fields.emplace_back(row->Field(i));
        rows.push_back(read);
    }
    return rows;
}

// The same rows whatever pieces the input comes in: one byte at a time, a few, or all at once.
void ExpectRows(const std::string &text, const std::vector<ReadRow> &expected, char delimiter = ',')
{
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                                    std::size_t{1} << 20})
        EXPECT_EQ(ReadAll(text, piece, delimiter), expected) << "in pieces of " << piece;
}

}  // namespace

TEST(CsvReader, ReadsRowsEndedByCrLfOrLf)
{
    // The last row has no line end and still counts as a row.
    ExpectRows("a,b,c\r\nd,e,f\ng,h,i", {{1, {"a", "b", "c"}, 3}, {2, {"d", "e", "f"}, 3},
                                         {3, {"g", "h", "i"}, 3}});
    // A line end that closes the input does not begin another, empty row.
    ExpectRows("a,b\r\n", {{1, {"a", "b"}, 2}});
    ExpectRows("", {});
}

TEST(CsvReader, EmptyFieldsAndEmptyLinesAreFieldsToo)
{
    ExpectRows(",,\r\n\r\nx,\r\n,y", {{1, {"", "", ""}, 3}, {2, {""}, 1}, {3, {"x", ""}, 2},
                                    {4, {"", "y"}, 2}});
    // The delimiter alone opens the second field, even when the input ends right after it.
    ExpectRows("x,", {{1, {"x", ""}, 2}});
}

TEST(CsvReader, QuotedFieldsHoldDelimitersQuotesAndLineEnds)
{
    ExpectRows("\"a,b\",\"say \"\"hi\"\"\",\"\"\r\n\"two\r\nlines\",\"lf\nonly\",\"cr\ronly\"\r\nnext,1\r\n",
               {{1, {"a,b", "say \"hi\"", ""}, 3},
                {2, {"two\r\nlines", "lf\nonly", "cr\ronly"}, 3},
                {5, {"next", "1"}, 2}});
    // Of the four quotes the outer two enclose the field and the inner two stand for one quote.
    ExpectRows("\"\"\"\"", {{1, {"\""}, 1}});
}

TEST(CsvReader, TheDelimiterIsTheCallersChoice)
{
    ExpectRows("a;b,c;\"d;e\"\r\n", {{1, {"a", "b,c", "d;e"}, 3}}, ';');
    ExpectRows("a\tb c\r\n", {{1, {"a", "b c"}, 2}}, '\t');
}

TEST(CsvReader, AByteOrderMarkAtTheStartIsSkipped)
{
    ExpectRows("\xEF\xBB\xBFNév,x\r\n", {{1, {"Név", "x"}, 2}});
    // Elsewhere it is part of the text.
    ExpectRows("a,\xEF\xBB\xBF" "b\r\n", {{1, {"a", "\xEF\xBB\xBF" "b"}, 2}});
    // Two of the mark's three bytes are not a mark: they must come back as text when the input
    // ends before the third.
    ExpectRows("\xEF\xBB", {{1, {"\xEF\xBB"}, 1}});
}

TEST(CsvReader, ABrokenRowIsReportedWhereItStartsAndReadingGoesOn)
{
    ExpectRows("ok,1\r\nbad\"quote,2\r\n\"x\"y,3\r\nlone\rcr,4\r\n\"multi\nline\",5\r\nlast,6\r\n",
               {{1, {"ok", "1"}, 2},
                {2, {"bad"}, 1, CsvProblem::QuoteInUnquotedField},
                {3, {"x"}, 1, CsvProblem::TextAfterClosingQuote},
                {4, {"lone"}, 1, CsvProblem::BareCarriageReturn},
                {5, {"multi\nline", "5"}, 2},
                {7, {"last", "6"}, 2}});
    ExpectRows("a,1\r\n\"never\r\nclosed,2\r\n3\r\n",
               {{1, {"a", "1"}, 2}, {2, {"never\r\nclosed,2\r\n3\r\n"}, 1, CsvProblem::UnclosedQuote}});
}

TEST(CsvReader, KeepsAtMostTheFieldsAndBytesAsked)
{
  for (const std::size_t piece : {std::size_t{5}, std::size_t{1} << 20}) {
    SCOPED_TRACE(piece);
    // The limits are three fields a row and 20 bytes a field. The first row exceeds the field
    // limit, the second has both its fields cut, and the third shows that a cut does not carry
    // over to the next row.
    PiecewiseSource source("1,2,3,4,5,6,7\r\n" + std::string(100, 'x') + ",\"" +
                               std::string(30, 'y') + "\"\r\nshort\r\n",
                           piece);
    CsvReader reader(source, ',', 3, 20);
    const CsvReader::Row *row = reader.Next();
    ASSERT_NE(row, nullptr);
    // FieldCount tells how many fields the row had, while Kept tells how many can be read with
    // Field.
    EXPECT_EQ(row->FieldCount, 7u);
    ASSERT_EQ(row->Kept(), 3u);
    EXPECT_EQ(row->Field(2), "3");
    row = reader.Next();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Line, 2);
    ASSERT_EQ(row->Kept(), 2u);
    EXPECT_EQ(row->Field(0), std::string(20, 'x'));
    EXPECT_TRUE(row->Cut(0));
    EXPECT_EQ(row->Field(1), std::string(20, 'y'));
    EXPECT_TRUE(row->Cut(1));
    row = reader.Next();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Field(0), "short");
    EXPECT_FALSE(row->Cut(0));
    EXPECT_EQ(reader.Next(), nullptr);
  }
}

// Any text, broken or not, reads the same in one piece as a byte at a time, where every row,
// field and line end is split across the reader's buffer.
TEST(CsvReader, EveryRowReadsTheSameWhicheverWayItTakes)
{
    std::mt19937 random(4242);
    // The comma stands twice to come up more often, and the 40 letters exceed the 30 bytes kept,
    // so cut fields are compared too. The two quote pieces must stay last, because the draw below
    // leaves them out by position.
    const std::string pieces[] = {"a", "bb", "\xC5\x91", ",", ";", ",", "\r\n", "\n", "\r",
                                  std::string(1, '\0'), std::string(40, 'l'), "\"", "\"\""};
    for (int i = 0; i < 3000; ++i) {
        std::string text = i % 7 == 0 ? "\xEF\xBB\xBF" : "";
        const int length = std::uniform_int_distribution<int>(0, 60)(random);
        // The draw's upper bound is inclusive: with quotes it reaches index 12, the last piece,
        // and without them index 10, which stops before both quote pieces.
        const bool quotes = i % 3 == 0;
        for (int k = 0; k < length; ++k)
            text += pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - (quotes ? 1 : 3))(random)];
        for (const char delimiter : {',', ';'})
            ASSERT_EQ(ReadAll(text, std::size_t{1} << 20, delimiter, 3, 30), ReadAll(text, 1, delimiter, 3, 30))
                << i << ": " << text;
    }
}

TEST(CsvReader, RowsWrittenByTheRuleReadBackUnchanged)
{
    // Random fields, quoted where the rule says, in rows far longer than the reader's buffer
    // pieces: every field must come back as it was.
    std::mt19937 random(99);
    // The length 13 takes in the literal's closing zero byte, so fields hold zero bytes as well.
    const std::string alphabet = std::string("abc ,;\"\r\n\xC3\xA9\x01", 13);
    std::vector<std::vector<std::string>> rows(300);
    std::string text;
    for (auto &row : rows) {
        row.resize(5);
        for (std::size_t i = 0; i < row.size(); ++i) {
            const int length = std::uniform_int_distribution<int>(0, i == 0 ? 400 : 30)(random);
            for (int k = 0; k < length; ++k)
                row[i] += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
            // A semicolon needs no quotes here, as the rows are written and read with a comma.
            const bool quoted = row[i].find_first_of(",\"\r\n") != std::string::npos;
            std::string field = quoted ? "\"" : "";
            for (const char c : row[i])
                field += c == '"' ? std::string("\"\"") : std::string(1, c);
            text += field + (quoted ? "\"" : "") + (i + 1 < row.size() ? "," : "\r\n");
        }
    }
    for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{4096}}) {
        PiecewiseSource source(text, piece);
        // Fields have at most 400 bytes, so with 1000 kept none is cut and each can be compared
        // whole.
        CsvReader reader(source, ',', 5, 1000);
        for (const auto &row : rows) {
            const CsvReader::Row *read = reader.Next();
            ASSERT_NE(read, nullptr);
            ASSERT_EQ(read->FieldCount, 5u);
            for (std::size_t i = 0; i < 5; ++i)
                ASSERT_EQ(read->Field(i), row[i]) << "piece " << piece;
        }
        EXPECT_EQ(reader.Next(), nullptr);
    }
}
