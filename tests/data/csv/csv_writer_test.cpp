/*
 * Checks the CSV text made from single fields, from the header and from whole records. Records are
 * built as Windows-1250 bytes and the output is compared byte for byte, as UTF-8 unless a style
 * asks for the code page. The RowOf helpers give each record a new writer and a captured stream,
 * so no case depends on an earlier one. The last test uses those single rows as the expected
 * output of one writer that writes thousands.
 */
#include <gtest/gtest.h>

#include <climits>

#include "data/csv/csv_writer.h"
#include "tests/data/capture.h"
#include "tests/data/random_records.h"
#include "tests/support/record_bytes.h"

using namespace kovirda;
using namespace kovirda::data;
using namespace kovirda::testing;

namespace {

// Takes the raw bytes of a record, so that a case can hold lengths and bytes that ordinary text
// would not give.
std::string RowOf(const std::string &recordBytes, char delimiter = ',')
{
    CapturedOutput out;
    CsvWriter writer(out.Stream(), {delimiter});
    writer.WriteRecord(RecordOf(recordBytes));
    return out.Text();
}

// The row of `record` from a writer of its own.
std::string RowOf(const TAddressRecord &record, char delimiter)
{
    CapturedOutput out;
    CsvWriter(out.Stream(), {delimiter}).WriteRecord(record);
    return out.Text();
}

}  // namespace

TEST(CsvField, QuotesAFieldHoldingTheDelimiterAQuoteCrLfOrASeparatorSpreadsheetsTry)
{
    // Comma, semicolon and tab force quotes under whichever delimiter is in use, while a bar does
    // so only when it is the delimiter itself. Spaces at the ends are kept and need no quotes.
    const struct {
        std::string text;
        char delimiter;
        std::string field;
    } cases[] = {
        {"Kovács Ödön", ',', "Kovács Ödön"},
        {"", ',', ""},
        {"Fő u. 1, 2. em.", ',', "\"Fő u. 1, 2. em.\""},
        {"Fő u. 1, 2. em.", ';', "\"Fő u. 1, 2. em.\""},
        {"Fő u. 1, 2. em.", '|', "\"Fő u. 1, 2. em.\""},
        {"a;b", ';', "\"a;b\""},
        {"a;b", ',', "\"a;b\""},
        {"a|b", '|', "\"a|b\""},
        {"a|b", ',', "a|b"},
        {"Szűcs \"Öcsi\" Béla", ',', "\"Szűcs \"\"Öcsi\"\" Béla\""},
        {"\"", ',', "\"\"\"\""},
        {"első\r\nmásodik", ',', "\"első\r\nmásodik\""},
        {"csak\rCR", ';', "\"csak\rCR\""},
        {"csak\nLF", ';', "\"csak\nLF\""},
        {"tab\there", ',', "\"tab\there\""},
        {"tab\there", '\t', "\"tab\there\""},
        {" szóköz ", ',', " szóköz "},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CsvField(c.text, c.delimiter), c.field) << c.text;
}

TEST(CsvWriter, TheHeaderHoldsTheWindowsCaptions)
{
    // The third caption holds commas, so it is quoted under each of the three delimiters.
    const std::pair<char, std::string> cases[] = {
        {',', "Név,Város,\"Utca,hsz,emelet,ajtó\",Telefon,Fizetés\r\n"},
        {';', "Név;Város;\"Utca,hsz,emelet,ajtó\";Telefon;Fizetés\r\n"},
        {'\t', "Név\tVáros\t\"Utca,hsz,emelet,ajtó\"\tTelefon\tFizetés\r\n"},
    };
    for (const auto &[delimiter, header] : cases) {
        CapturedOutput out;
        CsvWriter(out.Stream(), {delimiter}).WriteHeader();
        EXPECT_EQ(out.Text(), header) << delimiter;
    }
}

TEST(CsvWriter, AByteOrderMarkOrWindows1250AsAsked)
{
    const struct {
        CsvStyle style;
        std::string header;
    } cases[] = {
        {{',', CsvEncoding::Utf8, true}, "\xEF\xBB\xBFNév,Város,\"Utca,hsz,emelet,ajtó\",Telefon,Fizetés\r\n"},
        {{';', CsvEncoding::Windows1250, false},
         "N\xE9v;V\xE1ros;\"Utca,hsz,emelet,ajt\xF3\";Telefon;Fizet\xE9s\r\n"},
    };
    // The literals are split because a hex escape takes in every hex digit after it: the c of cs
    // would otherwise join \xFB. Byte 0x81 has no character in Windows-1250, so it shows how
    // undefined bytes pass through both encodings.
    const std::string record = RecordBytes("Sz\xFB" "cs, \x81\"\x9A\"", "Gy\xF5r", std::string("a\0b", 3), "1", -2);
    for (const auto &c : cases) {
        CapturedOutput out;
        CsvWriter writer(out.Stream(), c.style);
        writer.WriteHeader();
        writer.WriteRecord(RecordOf(record));
        // In UTF-8 the byte 0x81 becomes U+0081, written C2 81, and 0x9A becomes š. In
        // Windows-1250 both stay single bytes. The address is only a in both, as its text ends at
        // the zero byte.
        const std::string row = c.style.Encoding == CsvEncoding::Utf8
                                    ? "\"Szűcs, \xC2\x81\"\"š\"\"\",Győr,a,1,-2\r\n"
                                    : "\"Sz\xFB" "cs, \x81\"\"\x9A\"\"\";Gy\xF5r;a;1;-2\r\n";
        EXPECT_EQ(out.Text(), c.header + row) << c.style.Delimiter;
    }
}

TEST(CsvWriter, ARecordIsARowOfWhatTheWindowShows)
{
    // Fifty characters fill the name's area completely, which the cases of a too large length and
    // of full fields rely on.
    const std::string wholeName(50, 'N');
    // Each row gives the record's bytes, the delimiter and the exact text expected, CRLF included;
    // what names the case in a failure message.
    const struct {
        const char *what;
        std::string record;
        char delimiter;
        std::string row;
    } cases[] = {
        {"Hungarian letters",
         RecordBytes("Kov\xE1" "cs \xD6" "d\xF6n", "Gy\xF5r", "\xC1rp\xE1" "d \xFAt 12.", "96-123",
                     450000),
         ',', "Kovács Ödön,Győr,Árpád út 12.,96-123,450000\r\n"},
        {"the code page's punctuation, three bytes of UTF-8 each",
         RecordBytes("\x80 \x84\x85\x86", "\x96\x97", "\x99", "\x8B\x9B", -1), ',',
         "€ „…†,–—,™,‹›,-1\r\n"},
        {"undefined bytes as the control characters of their number",
         RecordBytes("A\x81" "B", "\x83", "\x88\x90", "\x98", 0), ',',
         "A\xC2\x81" "B,\xC2\x83,\xC2\x88\xC2\x90,\xC2\x98,0\r\n"},
        {"a zero byte ends the text, and what follows it is not shown or quoted",
         RecordBytes(std::string("Ab\0\",x\ny", 8), std::string("\0Eger", 5), "", "1", 5), ',',
         "Ab,,,1,5\r\n"},
        {"a length above the capacity reads the whole area",
         [&] {
             std::string r = RecordBytes(wholeName, "P\xE9" "cs", "", "2", 7);
             // The first byte of a record is the length of the name. With 200 there the writer
             // must stop at the 50 characters of the area and not run on into the city.
             r[0] = static_cast<char>(200);
             return r;
         }(),
         ',', wholeName + ",Pécs,,2,7\r\n"},
        {"quotes, CR, LF and the delimiter put a field in quotes",
         RecordBytes("Sz\xFB" "cs \"B\"", "a\r\nb", "F\xF5 u. 1, 2.", "1\n2", -1500), ',',
         "\"Szűcs \"\"B\"\"\",\"a\r\nb\",\"Fő u. 1, 2.\",\"1\n2\",-1500\r\n"},
        {"a comma, a semicolon or a tab is quoted whatever the delimiter",
         RecordBytes("a;b", "c,d", "e\tf", "3", 1), ';', "\"a;b\";\"c,d\";\"e\tf\";3;1\r\n"},
        {"the lowest salary", RecordBytes("N", "", "", "P", INT32_MIN), ',',
         "N,,,P,-2147483648\r\n"},
        {"the highest salary", RecordBytes("N", "", "", "P", INT32_MAX), ',',
         "N,,,P,2147483647\r\n"},
        {"every field full", RecordBytes(wholeName, std::string(80, 'c'), std::string(50, 'a'),
                                          std::string(20, 'p'), 12),
         ',',
         wholeName + "," + std::string(80, 'c') + "," + std::string(50, 'a') + "," +
             std::string(20, 'p') + ",12\r\n"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RowOf(c.record, c.delimiter), c.row) << c.what;
}

TEST(CsvWriter, ManyRowsPassThroughTheBufferWhole)
{
    // More than the output buffer holds, so rows are written out between records, each as a
    // writer of its own writes it.
    CapturedOutput out;
    // One writer serves all the rows, so anything a record left behind in it would show up in a
    // later row.
    CsvWriter writer(out.Stream(), {','});
    std::string expected;
    // The fixed seed gives the same records on each run, so a failure can be repeated.
    RandomRecords records(7);
    for (int i = 0; i < 4000; ++i) {
        const TAddressRecord record = records.Next();
        writer.WriteRecord(record);
        expected += RowOf(record, ',');
    }
    // Guards the test itself: if the rows fitted into the buffer, nothing would have to be written
    // out between records and the comparison below would prove less.
    EXPECT_GT(expected.size(), OutputStream::Capacity);
    EXPECT_EQ(out.Text(), expected);
}
