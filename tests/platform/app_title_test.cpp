#include <gtest/gtest.h>

#include "platform/app_title.h"

using kovirda::ApplicationTitle;

TEST(ApplicationTitle, FileNameCutAtItsFirstDotWithTheRestInLowerCase)
{
    const std::pair<QString, QString> cases[] = {
        {"/usr/local/bin/kovirda", "kovirda"},
        {"C/PROGRAM.EXE", "Program"},
        {"kOVIRDA", "kovirda"},
        {"./build/My.App.bin", "My"},
        {"/opt/x/ÁRVÍZTŰRŐ", "Árvíztűrő"},  // the first character is kept as it is
        {"/opt/x/éLET", "élet"},
        {"/opt/x/DİNÇ", u"Di\u0307nç"_qs},  // dotted capital I lowers to i with its dot
        {"/opt/x/ΣΟΦΙΑ", "Σοφια"},
        {u"/opt/x/\U0001D400BC"_qs, u"\U0001D400bc"_qs},  // a first character of two units
        {"/dir.with.dots/Tool", "Tool"},
        {"", ""},
    };
    for (const auto &[path, title] : cases)
        EXPECT_EQ(ApplicationTitle(path), title) << path.toStdString();
}
