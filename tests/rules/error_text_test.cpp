#include <gtest/gtest.h>

#include "rules/error_text.h"

using kovirda::Visible;
using kovirda::WithFullStop;

TEST(ErrorText, AFullStopEndsEveryTextThatHasNoneYet)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Disk full", "Disk full."},
        {"I/O error 103", "I/O error 103."},
        {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
        {"Ends well.", "Ends well."},
        {"", ""},
        {"Why?", "Why?."},            // "?" sorts above "."
        {"Ends in a dash -", "Ends in a dash -"},  // "-" sorts below "."
        {"Ends in a quote '", "Ends in a quote '"},
        {"Ends in a space ", "Ends in a space "},
        {"Pécsi ő", "Pécsi ő."},      // a letter beyond ASCII sorts above "."
    };
    for (const auto &[text, shown] : cases)
        EXPECT_EQ(WithFullStop(text), shown) << text;
}

// Nothing quoted from outside reaches a terminal or a message box as a control character.
TEST(ErrorText, QuotedTextShowsControlCharactersAsEscapes)
{
    const std::pair<std::string, std::string> cases[] = {
        {"Kovács Ödön 12", "Kovács Ödön 12"},
        {"\x1b]0;title\a\x1b[2J", "\\x1b]0;title\\x07\\x1b[2J"},
        {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
        {"del\x7f", "del\\x7f"},
        {"c1 \u0085 \u009b", "c1 \\x85 \\x9b"},        // C1 controls, as characters
        {"raw \x9b[2J", "raw \\x9b[2J"},                 // a lone byte that is no UTF-8
        {std::string("nul\0", 4), "nul\\x00"},
        {"\u00a0 \u0151 \u20ac a\\b", "\u00a0 \u0151 \u20ac a\\b"},
    };
    for (const auto &[text, shown] : cases)
        EXPECT_EQ(Visible(text), shown) << shown;
}
