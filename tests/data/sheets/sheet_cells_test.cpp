/*
 * Tests cell texts without opening a workbook: PlainDecimal must write a stored number out in full
 * digits, and XlsxText and XlsxUnescaped must undo each other.
 */
#include <gtest/gtest.h>

#include "data/sheets/sheet_source.h"
#include "data/workbooks/xlsx_reader.h"
#include "data/workbooks/xlsx_writer.h"

using namespace kovirda::data;

TEST(SheetCells, ANumberReadsAsTheDigitsASheetShowsInFull)
{
    // The exponent moves the point: 1.23456789012346E+019 has 14 decimals, so five zeros follow
    // its 15 digits. Text that is no number, such as 1E, comes back unchanged.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"6301234567", "6301234567"},
        {"6.301234567E9", "6301234567"},
        {"6.21E+19", "62100000000000000000"},
        {"1.23456789012346E+019", "12345678901234600000"},
        {"1500.0", "1500"},
        {"-1500.50", "-1500.5"},
        {"5E-3", "0.005"},
        {"0.5", "0.5"},
        {"-0", "0"},
        {"007", "7"},
        {"2147483648", "2147483648"},
        {"abc", "abc"},
        {"1E", "1E"},
        {"", ""},
    };
    for (const auto &[stored, shown] : cases)
        EXPECT_EQ(PlainDecimal(stored), shown) << stored;
}

TEST(SheetCells, XlsxEscapesComeBackAsTheTextsTheyStoodFor)
{
    // An underscore becomes _x005F_ where it begins four hex digits and a closing underscore;
    // _x004_ has three digits and stays.
    const std::pair<std::string, std::string> cases[] = {
        {"_x0041_", "_x005F_x0041_"},
        {"a_x00e9_b", "a_x005F_x00e9_b"},
        {"_x004_", "_x004_"},
        {"_x", "_x"},
        {"x_x0041", "x_x0041"},
        {"plain", "plain"},
    };
    for (const auto &[text, stored] : cases) {
        EXPECT_EQ(XlsxText(text), stored) << text;
        EXPECT_EQ(XlsxUnescaped(stored), text) << stored;
    }
    // What libxlsxwriter writes for control characters, and another writer's lower case.
    EXPECT_EQ(XlsxUnescaped("a_x000D_\nb_x0001__x00e9_"), "a\r\nb\x01\xC3\xA9");
}
