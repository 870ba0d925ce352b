#include <gtest/gtest.h>

#include <QStringDecoder>
#include <random>
#include <string>

#include "rules/cp1250.h"
#include "rules/record_text.h"

using namespace kovirda;

namespace {

std::string Stored(const QString &text, std::size_t capacity)
{
    std::string area(capacity, '\x7F');
    area.resize(EncodeForRecord(text, area.data(), capacity));
    return area;
}

// The same text given in UTF-8, as the data tool gives it.
std::string StoredFromUtf8(const std::string &utf8, std::size_t capacity)
{
    std::string area(capacity, '\x7F');
    area.resize(EncodeForRecord(std::string_view(utf8), area.data(), capacity));
    return area;
}

}  // namespace

TEST(RecordText, WhatTheReaderSeesAsOneCharacterIsStoredAsOne)
{
    const struct {
        const char *what;
        QString text;
        std::size_t capacity;
        std::string stored;
    } cases[] = {
        {"e with a combining acute", u"Be\u0301la"_qs, 50, "B\xE9la"},
        {"o with a combining double acute", u"Go\u030Bz"_qs, 50, "G\xF5z"},
        {"capitals, combined", u"O\u030BU\u030B"_qs, 50, "\xD5\xDB"},
        {"a thumb with a skin tone", u"ok \U0001F44D\U0001F3FD!"_qs, 50, "ok ?!"},
        {"a family of joined people",
         u"\U0001F468\u200D\U0001F469\u200D\U0001F467x"_qs, 50, "?x"},
        {"a flag", u"\U0001F1ED\U0001F1FA hu"_qs, 50, "? hu"},
        {"a mark the code page cannot combine", u"q\u0301r"_qs, 50, "?r"},
        {"a cluster counts once against the room", u"ab\U0001F44D\U0001F3FDcd"_qs, 3, "ab?"},
        {"decomposed letters count once", u"e\u0301e\u0301e\u0301"_qs, 2, "\xE9\xE9"},
        {"a question mark of the user's own", u"mi?\u0301"_qs, 50, "mi?"},
        {"plain text: CR LF is two characters", u"a\r\nb"_qs, 3, "a\r\n"},
        {"plain text with a character outside the code page", u"a\u00F1b"_qs, 50, "a?b"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Stored(c.text, c.capacity), c.stored) << c.what;
        EXPECT_EQ(StoredFromUtf8(c.text.toStdString(), c.capacity), c.stored) << c.what << " (UTF-8)";
    }
}

// Text in UTF-8 is stored exactly as the same text in UTF-16: plain text (below U+0300) takes
// its own way, so texts mixing it with everything around that edge are tried at every room,
// each with something past the room, and as ill-formed bytes.
TEST(RecordText, Utf8TextIsStoredAsTheSameTextInUtf16)
{
    std::mt19937 random(2026);
    const std::string pieces[] = {
        "a", "Z", " ", std::string(1, '\0'), "\x7F", "\u0080", "\u0081", "\u00A0", "\u00C1",
        "\u00F1", "\u00FF", "\u0151", "\u0170", "\u017F", "\u0180", "\u02C7", "\u02D9",
        "\u02DD", "\u02FF", "\u0300", "\u0301", "\u030B", "\u0391", "\u20AC", "\u200D",
        "\uFEFF", "\U0001F44D", "\U0001F3FD", "0123456789abcdef", "\xC3", "\x80", "\xCC", "\xED\xA0\x80"};
    for (int i = 0; i < 20000; ++i) {
        std::string utf8;
        const bool illFormed = i % 5 == 0;
        const int length = std::uniform_int_distribution<int>(0, 24)(random);
        for (int k = 0; k < length; ++k)
            utf8 += pieces[std::uniform_int_distribution<std::size_t>(
                0, std::size(pieces) - (illFormed ? 1 : 5))(random)];
        const std::size_t capacity = std::uniform_int_distribution<std::size_t>(1, 60)(random);
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        // The whole area, also past what was stored: it must keep its bytes either way.
        std::string viaUtf8(capacity, '\x7F'), viaUtf16(capacity, '\x7F');
        const std::size_t stored = EncodeForRecord(std::string_view(utf8), viaUtf8.data(), capacity);
        const QString text = decoder.decode(QByteArrayView(utf8));
        ASSERT_EQ(stored, EncodeForRecord(text, viaUtf16.data(), capacity)) << i << ": " << utf8;
        ASSERT_EQ(viaUtf8, viaUtf16) << i << ": " << utf8;
    }
}

// The area past what was stored keeps its bytes, whichever way the text took.
TEST(RecordText, Utf8TextLeavesTheAreaPastItAlone)
{
    for (const std::string utf8 : {"abc", "ab\u0151", "e\u0301e", "x\U0001F44D"}) {
        std::string area(20, '#');
        const std::size_t stored = EncodeForRecord(std::string_view(utf8), area.data(), area.size());
        EXPECT_EQ(area.substr(stored), std::string(20 - stored, '#')) << utf8;
    }
}

TEST(RecordText, AStoredTextShowsUpToItsFirstZeroByte)
{
    EXPECT_EQ(ShownText(std::string_view("Gy\xF5r\0xyz", 8)), u"Győr"_qs);
    EXPECT_EQ(ShownText(std::string_view("\0abc", 4)), QString());
    EXPECT_EQ(ShownText("\x81\x83\x88\x90\x98"), u"\u0081\u0083\u0088\u0090\u0098"_qs);
}

// Front ends that write UTF-8 (the data tool's export) decode a stored byte through this table;
// it must give what the window shows for that byte.
TEST(RecordText, EveryStoredByteWritesAsTheUtf8OfWhatTheWindowShows)
{
    for (unsigned value = 1; value < 256; ++value) {
        const char stored = static_cast<char>(value);
        const QByteArray shown = ShownText(std::string_view(&stored, 1)).toUtf8();
        const Utf8Char utf8 = Cp1250ToUtf8(static_cast<unsigned char>(value));
        EXPECT_EQ(std::string(utf8.Bytes.data(), utf8.Size), shown.toStdString())
            << std::hex << value;
    }
    const Utf8Char zero = Cp1250ToUtf8(0);
    EXPECT_EQ(std::string(zero.Bytes.data(), zero.Size), std::string(1, '\0'));
}

// A combining mark anywhere in the text, even past what the field holds, sends the whole text
// through composition; the check looks at eight units at a time, so every place is tried.
TEST(RecordText, ACombiningMarkAnywhereComposesTheText)
{
    for (int at = 1; at < 40; ++at) {
        QString text(40, u'e');
        text.insert(at, QChar(0x0301));
        std::string expected(40, 'e');
        expected[static_cast<std::size_t>(at - 1)] = '\xE9';
        expected.resize(39);
        EXPECT_EQ(Stored(text, 39), expected) << at;
        EXPECT_EQ(Stored(text, 10), expected.substr(0, 10)) << at;
    }
}
