#include <gtest/gtest.h>

#include "platform/app_title.h"

using kovirda::ApplicationTitle;

TEST(ApplicationTitle, FileNameCutAtItsFirstDotWithTheRestInLowerCase)
{
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/local/bin/kovirda", "kovirda"},
        {"C/PROGRAM.EXE", "Program"},
        {"kOVIRDA", "kovirda"},
        {"./build/My.App.bin", "My"},
        {"/opt/x/ÁRVÍZTŰRŐ", "Árvíztűrő"},  // the first character is kept as it is
        {"/opt/x/éLET", "élet"},
        {"/dir.with.dots/Tool", "Tool"},
        {"", ""},
    };
    for (const auto &[path, title] : cases)
        EXPECT_EQ(ApplicationTitle(path), title) << path;
}
