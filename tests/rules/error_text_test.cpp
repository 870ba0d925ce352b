#include <gtest/gtest.h>

#include "rules/error_text.h"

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
