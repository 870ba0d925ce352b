/*
 * Checks the code page conversions over all 256 byte values: decoding against iconv, encoding by a
 * round trip, and the UTF-8 form by decoding it by hand back to the same code point.
 */
#include <gtest/gtest.h>

#include <iconv.h>
#include <optional>
#include <set>

#include "rules/cp1250.h"

using namespace kovirda;

namespace {

// The C library's own Windows-1250 converter, as a second opinion; nullopt where it has no
// character for the byte.
std::optional<char32_t> SystemDecode(unsigned char byte)
{
    // Naming the byte order keeps iconv from writing a byte order mark, which would fill the four
    // bytes of room.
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
    // The fourth byte is left out because code points end at 0x10FFFF, so it is zero. Byte 0x80
    // gives AC 20 00 00, hence U+20AC.
    return char32_t{out[0]} | char32_t{out[1]} << 8 | char32_t{out[2]} << 16;
}

}  // namespace

TEST(Cp1250, EveryByteDecodesAsTheCodePageSaysAndEncodesBack)
{
    // Without the converter SystemDecode would return nullopt for every byte, and the loop would
    // report mismatches that say nothing about the table.
    const iconv_t available = ::iconv_open("UTF-32LE", "CP1250");
    ASSERT_NE(available, reinterpret_cast<iconv_t>(-1)) << "the C library has no CP1250";
    ::iconv_close(available);
    // These bytes have no character in the code page; each must decode to the code point of its
    // own number, so that it still encodes back.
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

TEST(Cp1250, CharactersOutsideTheCodePageHaveNoByte)
{
    for (const char32_t outside : {U'\u00F1', U'\u4E2D', U'\U0001F600', U'\u0300', U'\uFFFD'})
        EXPECT_EQ(UnicodeToCp1250(outside), '?') << std::hex << static_cast<unsigned>(outside);
    // A real question mark gives the same result as a failure, so a caller must look at the input
    // to tell them apart.
    EXPECT_EQ(UnicodeToCp1250(U'?'), '?');
}

TEST(Cp1250, EveryByteHasTheUtf8OfItsCharacter)
{
    for (unsigned byte = 0; byte < 256; ++byte) {
        const char32_t point = Cp1250ToUnicode(static_cast<unsigned char>(byte));
        const Utf8Char utf8 = Cp1250ToUtf8(static_cast<unsigned char>(byte));
        const std::string bytes(utf8.Bytes.data(), utf8.Size);
        // Decoded by hand: one to three bytes, as the code page's characters need.
        char32_t value = 0;
        // For U+0151 the bytes C5 91 give 5 << 6 | 0x11 = 0x151.
        if (bytes.size() == 1)
            value = static_cast<unsigned char>(bytes[0]);
        else if (bytes.size() == 2)
            value = (static_cast<unsigned char>(bytes[0]) & 0x1Fu) << 6 | (static_cast<unsigned char>(bytes[1]) & 0x3Fu);
        else
            value = (static_cast<unsigned char>(bytes[0]) & 0x0Fu) << 12 |
                    (static_cast<unsigned char>(bytes[1]) & 0x3Fu) << 6 | (static_cast<unsigned char>(bytes[2]) & 0x3Fu);
        EXPECT_EQ(value, point) << std::hex << byte;
        // The length is checked apart because the decoding above would also accept an overlong
        // form: C1 81 gives 0x41, which needs one byte.
        EXPECT_EQ(bytes.size(), point < 0x80 ? 1u : point < 0x800 ? 2u : 3u) << std::hex << byte;
    }
}
