#include <gtest/gtest.h>

#include <random>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <string>
#include <vector>

#include "data/compose_rows.h"
#include "data/csv_reader.h"
#include "data/piece_splitter.h"
#include "data/row_composer.h"
#include "tests/data/capture.h"
#include "tests/data/rows_in_pieces.h"

using namespace kovirda;
using namespace kovirda::data;
using namespace kovirda::testing;

namespace {

// Rows of people, now and then with what CSV and composing must deal with: quoted fields
// holding line ends, delimiters and quotes; refused rows; stray quotes and CRs; a byte order
// mark past the start; rows longer than a piece; an unclosed quote at the end.
std::string RandomRows(std::mt19937 &random, bool flawless, char delimiter)
{
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const std::string d(1, delimiter);
    const std::vector<std::string> names = {"Kiss P\xC3\xA9ter", "\"Nagy\nAnna\"", "\"T\xC3\xB3th, \"\"B\"\"\"",
                                            "\"\r\n\"", std::string(90, 'n'), "\xC5\x90z"};
    const std::vector<std::string> texts = {"", "Gy\xC5\x91r", "\"a\nb\nc\"", "\"x" + d + "y\"", "\xEF\xBB\xBF",
                                            std::string(300, 't')};
    const std::vector<std::string> salaries = {"0", "-1500", "2147483647", "\"12\""};
    const std::vector<std::string> flaws = {"", "x", "a\"b", "\"open\" shut", "\xFF", "\r", "\"\n"};
    const std::vector<std::string> ends = {"\r\n", "\n"};
    std::string text;
    const std::size_t rows = pick(25);
    for (std::size_t r = 0; r < rows; ++r) {
        std::vector<std::string> fields = {names[pick(names.size())], texts[pick(texts.size())],
                                           texts[pick(texts.size())], names[pick(names.size())],
                                           salaries[pick(salaries.size())]};
        if (!flawless && pick(4) == 0)
            fields[pick(fields.size())] = flaws[pick(flaws.size())];
        if (!flawless && pick(10) == 0)
            fields.resize(pick(7));
        for (std::size_t i = 0; i < fields.size(); ++i)
            text += (i > 0 ? d : "") + fields[i];
        text += r + 1 < rows || pick(2) == 0 ? ends[pick(ends.size())] : "";
    }
    if (!flawless && pick(8) == 0)
        text += "\"never closed\nat all";
    return text;
}

}  // namespace

TEST(ComposeRows, PiecesComposeAsRowsReadOneAtATime)
{
#if defined(__GLIBC__)
    // Each case lays out a few megabytes and lets them go: with its thresholds fixed, malloc
    // keeps them for the next case rather than giving them back and taking them again, which
    // by its own adaptive thresholds can make this test ten times slower.
    mallopt(M_MMAP_THRESHOLD, 8 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    std::mt19937 random(2718);
    const auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); };
    const std::size_t pieceBytes[] = {8, 40, 120, 500, 128 * 1024};
    const std::size_t lineEnds[] = {1, 2, 5, 2048};
    const std::size_t reads[] = {1, 7, 1 << 20};
    int refusing = 0, composing = 0;
    for (int i = 0; i < 1500; ++i) {
        const char delimiter = i % 5 == 0 ? ';' : ',';
        const std::string text = RandomRows(random, i % 2 == 0, delimiter);
        const ComposeLayout layout{pieceBytes[pick(std::size(pieceBytes))],
                                   lineEnds[pick(std::size(lineEnds))],
                                   static_cast<unsigned>(1 + pick(3))};
        const std::size_t held = pick(text.size() + 1);
        const std::int64_t line = static_cast<std::int64_t>(1 + pick(3));
        const Composed expected = OneAtATime(text, delimiter, line);
        ASSERT_EQ(InPieces(text, held, reads[pick(std::size(reads))], delimiter, line, layout), expected)
            << i << " (pieces of " << layout.PieceBytes << " bytes, " << layout.PieceLineEnds
            << " line ends, " << held << " bytes held): " << text;
        (expected.refused > 0 ? refusing : composing) += 1;
    }
    // Both outcomes are well represented.
    EXPECT_GT(refusing, 300);
    EXPECT_GT(composing, 300);
}

TEST(ComposeRows, ManyRowsInFullSizePiecesComposeInOrder)
{
    // A megabyte and more: the default pieces, several of them at once on the workers, a few
    // cut inside quoted fields.
    std::string text;
    for (int i = 0; i < 40000; ++i) {
        text += "Sor " + std::to_string(i) + (i % 997 == 0 ? ",\"V\xC3\xA1ros\r\n\n\",\"" : ",V\xC3\xA1ros,\"") +
                std::string(static_cast<std::size_t>(i % 23), 'u') + "\",+36 " + std::to_string(i) +
                "," + std::to_string(i * 7 - 5000) + "\r\n";
    }
    const Composed expected = OneAtATime(text, ',', 2);
    ASSERT_EQ(expected.records.size(), 40000u);
    EXPECT_EQ(InPieces(text, 1000, 65536, ',', 2, ComposeLayout{}), expected);
    text += "Hiba,,,1,x\r\n";  // past 40,000 rows, 41 of which take three lines
    EXPECT_EQ(InPieces(text, 0, 65536, ',', 2, ComposeLayout{}),
              (Composed{"line 40084: 'x' is not a valid integer value.\n", 1, {}}));
}

TEST(PieceSplitter, CutsAfterTheLastLineEndOutsideQuotesAmongTheMostAsked)
{
    // Outside quotes as far as counting them tells; failing any, after the last line end.
    std::mt19937 random(31);
    for (int i = 0; i < 5000; ++i) {
        std::string bytes(std::uniform_int_distribution<std::size_t>(0, 70)(random), 'a');
        for (char &byte : bytes)
            byte = "aaaa\n\n\""[std::uniform_int_distribution<int>(0, 6)(random)];
        const std::size_t most = std::uniform_int_distribution<std::size_t>(0, 12)(random);
        std::size_t expectedCut = 0, expectedBefore = 0, seen = 0, quotes = 0, last = 0;
        for (std::size_t at = 0; at < bytes.size() && seen < most; ++at) {
            quotes += bytes[at] == '"';
            if (bytes[at] == '\n' && ++seen > 0 && (last = at + 1) > 0 && quotes % 2 == 0) {
                expectedCut = at + 1;
                expectedBefore = seen;
            }
        }
        if (expectedCut == 0 && last > 0) {
            expectedCut = last;
            expectedBefore = seen;
        }
        // What lies past the bytes counts for nothing.
        const std::string readable = bytes + std::string(CsvReader::ReadAhead, i % 2 == 0 ? '\n' : '"');
        std::size_t before = 99;
        EXPECT_EQ(CutAfterLines(std::string_view(readable).substr(0, bytes.size()), most, before), expectedCut)
            << bytes << " most " << most;
        EXPECT_EQ(before, expectedBefore);
    }
}
