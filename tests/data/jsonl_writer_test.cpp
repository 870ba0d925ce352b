/*
 * Compares the exact text JsonLinesWriter writes for a record, newline included. The tests build
 * record bytes with one byte to a character, and LineOf sends them through a writer into a
 * captured stream. The expected lines fix the order of the keys, the change to UTF-8 and the
 * escaping of control characters, quotes and backslashes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>

#include "data/jsonl_writer.h"
#include "tests/data/capture.h"
#include "tests/support/record_buffer.h"
#include "tests/support/record_bytes.h"

using namespace kovirda;
using namespace kovirda::data;
using namespace kovirda::testing;

namespace {

std::string LineOf(std::int64_t index, const std::string &recordBytes)
{
    CapturedOutput out;
    // The writer is a temporary, destroyed at the end of this statement and so before the text is
    // read.
    JsonLinesWriter(out.Stream()).WriteRecord(index, RecordOf(recordBytes));
    return out.Text();
}

}  // namespace

TEST(JsonLinesWriter, ARecordIsOneObjectOnALine)
{
    EXPECT_EQ(LineOf(0, RecordBytes("Kov\xE1" "cs \xD6" "d\xF6n", "Gy\xF5r", "\xC1rp\xE1" "d \xFAt 12.",
                                    "96-123", -1500)),
              R"({"index":0,"name":"Kovács Ödön","city":"Győr","address":"Árpád út 12.",)"
              R"("phone":"96-123","salary":-1500})"
              "\n");
    // Empty texts keep their keys, and the lowest int has no positive counterpart to negate into
    // before its digits are written.
    EXPECT_EQ(LineOf(10129640, RecordBytes("", "", "", "", INT32_MIN)),
              R"({"index":10129640,"name":"","city":"","address":"","phone":"","salary":-2147483648})"
              "\n");
}

TEST(JsonLinesWriter, QuotesBackslashesAndControlCharactersAreEscaped)
{
    const struct {
        std::string stored;
        std::string written;
    } cases[] = {
        {"Sz\xFB" "cs \"B\"", R"(Szűcs \"B\")"},
        {"C:\\adatok", R"(C:\\adatok)"},
        {"a\r\nb\tc", R"(a\r\nb\tc)"},
        {"\b\f", R"(\b\f)"},
        {"\x01\x1F", R"(\u0001\u001F)"},
        {"\x7F", R"(\u007F)"},                 // DEL
        {"\x81\x83\x88\x90\x98", R"(\u0081\u0083\u0088\u0090\u0098)"},  // the C1 controls of the undefined bytes
        {"\x80\x9A\xA0", "€š\u00A0"},  // the code page's own characters around them are not
        {std::string("ok\0\"\\", 5), "ok"},  // nothing after a zero byte is shown
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LineOf(1, RecordBytes("N", "", c.stored, "P", 0)),
                  R"({"index":1,"name":"N","city":"","address":")" + c.written +
                      R"(","phone":"P","salary":0})"
                      "\n")
            << c.stored;
    }
}

TEST(JsonLinesWriter, EveryControlCharacterIsWrittenAsItsJsonEscape)
{
    // Zero is skipped because it ends the text.
    for (int byte = 1; byte < 0x20; ++byte) {
        const std::string line = LineOf(0, RecordBytes(std::string(1, static_cast<char>(byte)), "", "", "", 0));
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04X", byte);
        const std::string shorter = byte == '\b' ? "\\b" : byte == '\f' ? "\\f" : byte == '\n' ? "\\n"
                                    : byte == '\r' ? "\\r" : byte == '\t' ? "\\t" : escape;
        EXPECT_EQ(line, R"({"index":0,"name":")" + shorter + R"(","city":"","address":"","phone":"","salary":0})"
                            "\n")
            << byte;
    }
}
