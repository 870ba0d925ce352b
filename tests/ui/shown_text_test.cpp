#include <gtest/gtest.h>

#include <string>

#include "rules/cp1250.h"
#include "ui/shown_text.h"

using Unit1::ShownText;

TEST(ShownText, AStoredTextShowsUpToItsFirstZeroByte)
{
    EXPECT_EQ(ShownText(std::string_view("Gy\xF5r\0xyz", 8)), u"Győr"_qs);
    EXPECT_EQ(ShownText(std::string_view("\0abc", 4)), QString());
    EXPECT_EQ(ShownText("\x81\x83\x88\x90\x98"), u"\u0081\u0083\u0088\u0090\u0098"_qs);
}

// Front ends that write UTF-8 (the data tool's export) decode a stored byte through this table;
// it must give what the window shows for that byte.
TEST(ShownText, EveryStoredByteWritesAsTheUtf8OfWhatTheWindowShows)
{
    for (unsigned value = 1; value < 256; ++value) {
        const char stored = static_cast<char>(value);
        const QByteArray shown = ShownText(std::string_view(&stored, 1)).toUtf8();
        const kovirda::Utf8Char utf8 = kovirda::Cp1250ToUtf8(static_cast<unsigned char>(value));
        EXPECT_EQ(std::string(utf8.Bytes.data(), utf8.Size), shown.toStdString()) << std::hex << value;
    }
}
