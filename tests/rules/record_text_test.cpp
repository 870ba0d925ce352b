#include <gtest/gtest.h>

#include <QString>
#include <QTextBoundaryFinder>
#include <random>
#include <string>

#include "rules/cp1250.h"
#include "rules/record_text.h"

using namespace kovirda;

namespace {

// What a field of `capacity` characters holds once `utf8` is stored in it; the area past that
// must keep its bytes, whichever way the text took.
std::string Stored(const std::string &utf8, std::size_t capacity)
{
    std::string area(capacity, '\x01');
    const std::size_t stored = EncodeForRecord(utf8, area.data(), capacity);
    EXPECT_EQ(area.substr(stored), std::string(capacity - stored, '\x01')) << utf8;
    area.resize(stored);
    return area;
}

std::string Stored(const QString &text, std::size_t capacity)
{
    return Stored(text.toStdString(), capacity);
}

// The rule worked out by Qt's own Unicode support, a second opinion: the text in composed form,
// each grapheme cluster stored as its characters where the code page holds them all, else as
// one "?", until the room is full.
std::string ByQt(const QString &text, std::size_t capacity)
{
    const QString composed = text.normalized(QString::NormalizationForm_C);
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, composed);
    std::string stored;
    qsizetype start = 0;
    while (stored.size() < capacity) {
        const qsizetype end = clusters.toNextBoundary();
        if (end < 0)
            break;
        const std::u32string points = QStringView(composed).sliced(start, end - start).toString().toStdU32String();
        bool holdable = true;
        for (const char32_t point : points)
            holdable = holdable && (point == U'?' || UnicodeToCp1250(point) != '?');
        for (std::size_t i = 0; holdable && i < points.size() && stored.size() < capacity; ++i)
            stored += UnicodeToCp1250(points[i]);
        if (!holdable)
            stored += '?';
        start = end;
    }
    return stored;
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
        {"Hungarian letters", u"őűáéŐŰÁÉ"_qs, 50, "\xF5\xFB\xE1\xE9\xD5\xDB\xC1\xC9"},
        {"outside the code page, each its own", u"a\u00F1b\u4E2D\U0001F600\u00A0"_qs, 50, "a?b??\xA0"},
        {"a zero byte is a character", QString::fromUtf16(u"a\0b", 3), 50, std::string("a\0b", 3)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(Stored(c.text, c.capacity), c.stored) << c.what;
        EXPECT_EQ(ByQt(c.text, c.capacity), c.stored) << c.what << " (by Qt)";
    }
}

// Clusters as Unicode's text segmentation (UAX #29) draws them, where Qt's differ: Qt cuts
// Indic syllables by its own rules, and two regional indicators after an emoji apart.
TEST(RecordText, ClustersAreUnicodesOwn)
{
    const struct {
        const char *what;
        const char *utf8;
        std::string stored;
    } cases[] = {
        {"a Devanagari consonant with a virama", "\u0915\u094Dx", "?x"},
        {"a virama after a combining mark", "\u0915\u0301\u094D", "?"},
        {"a flag after an emoji", "\U0001F44D\U0001F1ED\U0001F1FA", "??"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Stored(std::string(c.utf8), 50), c.stored) << c.what;
}

// The window's edits and the data tool give any text at all: texts mixing plain characters
// with everything around the U+0300 edge, combining marks, joiners, Hangul and emoji are stored
// as Qt's own composition and grapheme clusters store them, at every room.
TEST(RecordText, AnyTextIsStoredAsQtSegmentsIt)
{
    std::mt19937 random(2026);
    const char16_t *pieces[] = {
        u"a", u"Z", u" ", u"\x7F", u"\u0080", u"\u0081", u"\u00A0", u"\u00C1", u"\u00F1",
        u"\u00FF", u"\u0151", u"\u0170", u"\u017F", u"\u0180", u"\u02C7", u"\u02D9", u"\u02DD",
        u"\u02FF", u"\u0300", u"\u0301", u"\u0308", u"\u030B", u"\u0327", u"\u0391", u"\u20AC",
        u"\u200D", u"\uFEFF", u"\U0001F44D", u"\U0001F3FD", u"\r", u"\n",
        u"\u1100", u"\u1161", u"\uAC00", u"\u11A8", u"?", u"0123456789abcdef"};
    for (int i = 0; i < 20000; ++i) {
        QString text;
        const int length = std::uniform_int_distribution<int>(0, 24)(random);
        for (int k = 0; k < length; ++k)
            text += QString::fromUtf16(pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(random)]);
        const std::size_t capacity = std::uniform_int_distribution<std::size_t>(1, 60)(random);
        ASSERT_EQ(Stored(text, capacity), ByQt(text, capacity)) << i << ": " << text.toStdString();
    }
}

// Bytes that are not well-formed UTF-8 never reach the window's rule from its edits, and the
// data tool refuses them; should any come, each is a character the code page cannot hold.
TEST(RecordText, IllFormedBytesAreStoredAsQuestionMarks)
{
    EXPECT_EQ(Stored(std::string("a\xC3" "b"), 50), "a?b");
    EXPECT_EQ(Stored(std::string("\xED\xA0\x80" "x"), 50), "???x");
    EXPECT_EQ(Stored(std::string("e\xCC\x81\xFF"), 50), "\xE9?");
}

// The area past what was stored keeps its bytes, whichever way the text took.
TEST(RecordText, TextLeavesTheAreaPastItAlone)
{
    for (const std::string utf8 : {"abc", "ab\u0151", "e\u0301e", "x\U0001F44D"}) {
        std::string area(20, '#');
        const std::size_t stored = EncodeForRecord(utf8, area.data(), area.size());
        EXPECT_EQ(area.substr(stored), std::string(20 - stored, '#')) << utf8;
    }
}

// A combining mark anywhere in the text, even past what the field holds, sends the whole text
// through composition.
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

TEST(RecordText, EncodingSaysWhatItCutAndWhatItReplaced)
{
    const struct {
        const char *what;
        std::string text;
        std::size_t capacity;
        std::string stored;
        bool cut;
        std::size_t replaced;
    } cases[] = {
        {"plain, fits exactly", "Győr", 4, "Gy\xF5r", false, 0},
        {"plain, one too many", "Győrö", 4, "Gy\xF5r", true, 0},
        {"plain, replaced within the room, not past it", "ñaññ", 3, "?a?", true, 2},
        {"the user's own question marks", "mi? ?", 50, "mi? ?", false, 0},
        {"clusters, one replaced each", "日本 👍🏽 e\u0301", 50, "?? ? \xE9", false, 3},
        {"a cluster cut in half is cut", "ab\r\n", 3, "ab\r", true, 0},
        {"a replaced cluster past the room", "abc👍", 3, "abc", true, 0},
        {"empty", "", 20, "", false, 0},
    };
    for (const auto &c : cases) {
        std::string area(c.capacity, '\x7F');
        const StoredText stored = EncodeCounted(c.text, area.data(), c.capacity);
        area.resize(stored.Length);
        EXPECT_EQ(area, c.stored) << c.what;
        EXPECT_EQ(stored.Cut, c.cut) << c.what;
        EXPECT_EQ(stored.Replaced, c.replaced) << c.what;
        EXPECT_EQ(Stored(c.text, c.capacity), c.stored) << c.what;
    }
}
