/*
 * Checks the function that counts how many UTF-16 units a UTF-8 text will take and refuses
 * ill-formed bytes. Each input also goes through the C library's converter, so the expected values
 * in the tables are themselves confirmed. Two tables cover chosen good and bad sequences, and a
 * seeded random run then compares the two readings on mixed text.
 */
#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>
#include <random>
#include <stdexcept>

#include "data/common/utf8_length.h"

using namespace kovirda::data;

namespace {

// The check's answer: how many units, or nullopt when it refuses the bytes.
std::optional<std::size_t> Length(const std::string &bytes)
{
    return Utf16Length(bytes);
}

// The C library's own strict reading (iconv), as a second opinion: nullopt where it stops short.
std::optional<std::u16string> LibcDecoded(const std::string &bytes)
{
    // Naming the byte order keeps iconv from putting a byte order mark in front of the output,
    // which would add a unit to each count.
    const iconv_t converter = iconv_open("UTF-16LE", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("iconv has no UTF-8 to UTF-16");
    // One UTF-8 byte yields at most one UTF-16 unit, so two output bytes for each input byte are
    // enough. The extra two keep the buffer from being empty for empty input.
    std::string in = bytes, out(bytes.size() * 2 + 2, '\0');
    char *from = in.data(), *to = out.data();
    std::size_t inLeft = in.size(), outLeft = out.size();
    const std::size_t converted = iconv(converter, &from, &inLeft, &to, &outLeft);
    iconv_close(converter);
    // iconv reports both an invalid sequence and one cut short at the end as an error. In either
    // case the whole text counts as refused, not just its tail.
    if (converted == static_cast<std::size_t>(-1) || inLeft != 0)
        return std::nullopt;
    std::u16string units;
    // iconv has moved `to` just past the last byte written. The low byte comes first, so ő arrives
    // as 51 01 and becomes 0x0151. The casts to unsigned keep bytes above 7F from being
    // sign-extended.
    for (const char *unit = out.data(); unit < to; unit += 2)
        units += static_cast<char16_t>(static_cast<unsigned char>(unit[0]) | static_cast<unsigned char>(unit[1]) << 8);
    return units;
}

}  // namespace

TEST(Utf8Length, WellFormedTextIsCountedInUtf16Units)
{
    // A character past U+FFFF counts as two units, so the four bytes F0 9F 91 8D give 2. A leading
    // byte order mark is counted like any other character. The text with a zero byte needs its
    // length spelled out, or it would end at the zero.
    const std::pair<std::string, std::u16string> cases[] = {
        {"", u""},
        {"Kovács Ödön", u"Kovács Ödön"},
        {"Győr, Szűcs, ŐŰ", u"Győr, Szűcs, ŐŰ"},
        {"€ – „idézet” ™", u"€ – „idézet” ™"},
        {"\xEF\xBB\xBF" "BOM", u"\uFEFFBOM"},
        {"\xF0\x9F\x91\x8D", u"\U0001F44D"},
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"\xEF\xBF\xBF", u"\uFFFF"},
        {"\xC2\x80\xDF\xBF\xE0\xA0\x80", u"\u0080\u07FF\u0800"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"0123456789abcdefő0123456789abcdef", u"0123456789abcdefő0123456789abcdef"},
    };
    for (const auto &[bytes, units] : cases) {
        EXPECT_EQ(Length(bytes), units.size()) << bytes;
        EXPECT_EQ(LibcDecoded(bytes), units) << bytes;
    }
}

TEST(Utf8Length, IllFormedBytesAreRefused)
{
    // A good beginning earns no partial count: "abc" followed by a cut sequence is refused, not
    // counted as 3.
    const std::string cases[] = {
        "\x80",                  // a continuation byte alone
        "\xC3",                  // a sequence cut short
        "abc\xE2\x82",           // ... at the end of a longer text
        "\xC0\xAF",              // overlong forms
        "\xC1\xBF",
        "\xE0\x80\xAF",
        "\xF0\x80\x80\xAF",
        "\xED\xA0\x80",          // a surrogate
        "\xED\xBF\xBF",
        "\xF4\x90\x80\x80",      // past U+10FFFF
        "\xF5\x80\x80\x80",
        "\xFF",
        "\xC3\x28",              // a lead byte without its continuation
        "Gy\xF5r",               // Windows-1250, not UTF-8
        "0123456789abcdef0123\xE9",
    };
    for (const std::string &bytes : cases) {
        EXPECT_EQ(Length(bytes), std::nullopt) << bytes;
        EXPECT_EQ(LibcDecoded(bytes), std::nullopt) << bytes;
    }
}

TEST(Utf8Length, AgreesWithTheCLibraryOnRandomBytes)
{
    // Runs of ASCII broken by valid and invalid sequences.
    std::mt19937 random(1234);
    // The order matters to the picks below: 0 to 2 are ASCII, 3 to 6 are valid longer sequences,
    // and the ill-formed ones start at 7.
    const std::string pieces[] = {"a", "Z", " ", "é", "ő", "€", "\xF0\x9F\x98\x80", "\x80", "\xC3",
                                  "\xED\xA0\x80", "\xE0\x80\x80", "\x7F", std::string(1, '\0')};
    for (int i = 0; i < 20000; ++i) {
        std::string bytes;
        const int length = std::uniform_int_distribution<int>(0, 40)(random);
        // Every fourth round may draw from all the pieces; the others use only the first seven and
        // so are well-formed.
        const bool broken = i % 4 == 0;
        for (int k = 0; k < length; ++k) {
            const std::size_t pick = std::uniform_int_distribution<std::size_t>(
                0, broken ? std::size(pieces) - 1 : 6)(random);
            // In well-formed rounds an ASCII pick becomes a run of five, which gives longer plain
            // stretches between the multi-byte characters.
            bytes += pick < 3 && !broken ? std::string(5, pieces[pick][0]) : pieces[pick];
        }
        const std::optional<std::u16string> units = LibcDecoded(bytes);
        // Both the verdict and the count must agree. The fixed seed makes the printed round number
        // enough to find a failing input again.
        ASSERT_EQ(Length(bytes), units ? std::optional(units->size()) : std::nullopt) << i;
    }
}
