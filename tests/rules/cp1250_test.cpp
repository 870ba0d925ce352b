#include <gtest/gtest.h>

#include <iconv.h>
#include <optional>
#include <random>
#include <set>

#include "rules/cp1250.h"

using namespace kovirda;

namespace {

// The C library's own Windows-1250 converter, as a second opinion; nullopt where it has no
// character for the byte.
std::optional<char32_t> SystemDecode(unsigned char byte)
{
    iconv_t cd = ::iconv_open("UTF-32LE", "CP1250");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::nullopt;
    char in[1] = {static_cast<char>(byte)};
    unsigned char out[4] = {};
    char *inPtr = in;
    char *outPtr = reinterpret_cast<char *>(out);
    std::size_t inLeft = 1, outLeft = 4;
    const std::size_t result = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    if (result == static_cast<std::size_t>(-1))
        return std::nullopt;
    return char32_t{out[0]} | char32_t{out[1]} << 8 | char32_t{out[2]} << 16;
}

}  // namespace

TEST(Cp1250, EveryByteDecodesAsTheCodePageSaysAndEncodesBack)
{
    const iconv_t available = ::iconv_open("UTF-32LE", "CP1250");
    ASSERT_NE(available, reinterpret_cast<iconv_t>(-1)) << "the C library has no CP1250";
    ::iconv_close(available);
    const std::set<unsigned> undefined = {0x81, 0x83, 0x88, 0x90, 0x98};
    for (unsigned byte = 0; byte < 256; ++byte) {
        const char32_t decoded = Cp1250ToUnicode(static_cast<unsigned char>(byte));
        if (undefined.count(byte))
            EXPECT_EQ(decoded, char32_t{byte}) << std::hex << byte;
        else
            EXPECT_EQ(std::optional<char32_t>(decoded), SystemDecode(static_cast<unsigned char>(byte)))
                << std::hex << byte;
        EXPECT_EQ(static_cast<unsigned char>(UnicodeToCp1250(decoded)), byte) << std::hex << byte;
    }
}

TEST(Cp1250, HungarianLettersHaveTheirBytes)
{
    EXPECT_EQ(EncodeCp1250(u"őűáéŐŰÁÉ"), "\xF5\xFB\xE1\xE9\xD5\xDB\xC1\xC9");
    EXPECT_EQ(DecodeCp1250("\xF5\xFB\xE1\xE9\xD5\xDB\xC1\xC9"), u"őűáéŐŰÁÉ");
}

TEST(Cp1250, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    EXPECT_EQ(EncodeCp1250(u"a\u00F1b\u4E2D\U0001F600\u00A0"), std::string("a?b??\xA0"));
    const char16_t lone[] = {u'x', 0xD800, u'y', 0xDC00, 0};
    EXPECT_EQ(EncodeCp1250(lone), "x?y?");
}

TEST(Cp1250, EncodingStopsAfterTheCharactersAsked)
{
    EXPECT_EQ(EncodeCp1250(u"ab\U0001F600cd", 3), "ab?");
    EXPECT_EQ(EncodeCp1250(u"ab\U0001F600cd", 4), "ab?c");
    EXPECT_EQ(EncodeCp1250(u"Győr", 0), "");
    EXPECT_EQ(EncodeCp1250(u"Győr", 50), "Gy\xF5r");
}

// The encoder takes ASCII eight units at a time: it must still agree, unit for unit, with the
// code page's table, at every length, capacity and position of the other characters.
TEST(Cp1250, EncodingAgreesWithTheTableUnitByUnit)
{
    std::mt19937 random(31);
    const char16_t units[] = {u'a', u'Z', u' ', u'0', u'\0', u'\r', 0x7F, 0x80, 0xE9, 0x151, 0x17E,
                              0x20AC, 0x2013, 0x4E2D, 0xD83D, 0xDE00, 0xDC00, u'?'};
    for (int i = 0; i < 20000; ++i) {
        std::u16string text(std::uniform_int_distribution<std::size_t>(0, 40)(random), u'a');
        const bool mostlyAscii = i % 2 == 0;
        for (char16_t &unit : text) {
            const std::size_t pick = std::uniform_int_distribution<std::size_t>(0, std::size(units) - 1)(random);
            unit = mostlyAscii && pick % 4 ? u'a' + static_cast<char16_t>(pick) : units[pick];
        }
        const std::size_t capacity = std::uniform_int_distribution<std::size_t>(0, 45)(random);
        std::string expected;
        for (std::size_t k = 0; k < text.size() && expected.size() < capacity; ++k) {
            const bool pair = text[k] >= 0xD800 && text[k] <= 0xDBFF && k + 1 < text.size() &&
                              text[k + 1] >= 0xDC00 && text[k + 1] <= 0xDFFF;
            expected += pair ? '?' : UnicodeToCp1250(text[k]);
            k += pair ? 1 : 0;
        }
        std::string area(capacity + 8, '\x55');
        area.resize(EncodeCp1250(text, area.data(), capacity));
        ASSERT_EQ(area, expected) << i;
    }
}
