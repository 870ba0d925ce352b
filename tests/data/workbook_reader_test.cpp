// The .xlsx and .ods readers over small hand-made workbooks: the rows they read, and the numbers
// out of a sheet's range (repeat counts, row and column numbers, shared-string indices) that they
// refuse, naming the sheet and the cell or row.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/sheets/ods_reader.h"
#include "data/sheets/xlsx_reader.h"
#include "tests/support/temp_dir.h"
#include "tests/support/workbook_zip.h"

using namespace kovirda::data;
using namespace kovirda::testing;

namespace {

// Handed to both openers as their second argument; the texts in these workbooks are much shorter.
constexpr std::size_t KeptBytes = 300;

// What the reader reads: one "LINE:first cell text|…" a row, or "refused: MESSAGE" after the
// rows read before it, the file's name left out of the message.
std::string Read(const std::string &path, std::unique_ptr<SheetReader> (*open)(const std::string &, std::size_t))
{
    // Declared outside the try so that the rows read before a refusal stay in the result, as in
    // "1:a|refused: …".
    std::string read;
    try {
        // Opening stands inside the try as well, so a workbook refused on opening gives the same
        // form of result as one refused at a later row.
        const std::unique_ptr<SheetReader> reader = open(path, KeptBytes);
        while (const SheetRow *row = reader->Next()) {
            // At most five cells are listed, and no more than the row's width or its stored cells,
            // so a row that fills all 16384 columns still gives a short text such as
            // "1:x,y,y,y,y|".
            read += std::to_string(row->Line) + ":";
            // The cells of the five fields.
            for (std::size_t i = 0; i < std::min<std::size_t>({row->Width, row->Cells.size(), 5}); ++i)
                read += (i ? "," : "") + row->Cells[i].Text;
            read += "|";
        }
    } catch (const std::runtime_error &error) {
        const std::string message = error.what();
        // Each refusal has to start with the path. The cut below is made at the first ": ", so it
        // relies on the path having none in it.
        EXPECT_EQ(message.rfind(path + ": ", 0), 0U) << message;
        read += "refused: " + message.substr(message.find(": ") + 2);
    }
    return read;
}

// `before` comes before the table, in the spreadsheet.
std::string Ods(const TempDir &folder, const std::string &rows, const std::string &before = "")
{
    // Every call uses the same name in the folder. Read lets go of its reader before it returns,
    // so the next case can write the file anew.
    const std::string path = folder / "hand-made.ods";
    const std::string content =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>" +
        before + "<table:table table:name=\"Adatok\">" + rows + "</table:table></office:spreadsheet></office:body></office:document-content>";
    // The mimetype entry goes first, where the OpenDocument package format wants it.
    EXPECT_TRUE(WriteWorkbook(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                     {"content.xml", content}}));
    return Read(path, OpenOds);
}

std::string Xlsx(const TempDir &folder, const std::string &rows, const std::string &strings = "<si><t>s0</t></si>")
{
    const std::string path = folder / "hand-made.xlsx";
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // The reader gets from the workbook to the sheet by way of rId1 in the relationships, and the
    // shared strings have their own entry there. With the default strings only index 0 exists, so
    // 1 is already past the last.
    EXPECT_TRUE(WriteWorkbook(
        path, {{"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + relationships +
                                       "\"><sheets><sheet name=\"Adatok\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
               {"xl/_rels/workbook.xml.rels",
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"" + relationships + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                "<Relationship Id=\"rId2\" Type=\"" + relationships + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                "</Relationships>"},
               {"xl/sharedStrings.xml", "<sst xmlns=\"" + main + "\">" + strings + "</sst>"},
               {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main + "\"><sheetData>" + rows +
                                                "</sheetData></worksheet>"}}));
    return Read(path, OpenXlsx);
}

// The count is a string so that cases can give words, negative numbers or numbers too large for
// any integer type. Left empty, the attribute is not written at all.
std::string OdsCell(const std::string &text, const std::string &repeated = "")
{
    return "<table:table-cell office:value-type=\"string\"" +
           (repeated.empty() ? "" : " table:number-columns-repeated=\"" + repeated + "\"") + "><text:p>" + text +
           "</text:p></table:table-cell>";
}

// A cell with neither type nor text, as spreadsheets use to fill up a row.
std::string OdsEmpty(const std::string &repeated)
{
    return "<table:table-cell table:number-columns-repeated=\"" + repeated + "\"/>";
}

// Like OdsCell, takes the count as text and leaves the attribute out when it is empty.
std::string OdsRow(const std::string &cells, const std::string &repeated = "")
{
    return "<table:table-row" + (repeated.empty() ? "" : " table:number-rows-repeated=\"" + repeated + "\"") + ">" +
           cells + "</table:table-row>";
}

// Name is printed on failure, Sheet is the XML of the rows, and Read is the text the function Read
// should return for them.
struct Case {
    std::string Name, Sheet, Read;
};

}  // namespace

// Cells and rows with repeat counts are laid out one after another, so a count is valid only if
// what came before plus the count stays within 16384 columns or 16777216 rows. Empty cells and
// rows count towards the limit although they give no output.
TEST(WorkbookReaders, OdsRepeatCountsReachToTheSheetsEdgeAndNoFurther)
{
    const TempDir folder;
    const std::string columns = " columns a sheet may have";
    const std::string rows = " rows a sheet may have";
    // One cell and 16383 repeats, or one row and 16777215, land exactly on the limit and are read;
    // one more is refused. After the cell in column A, adding 9223372036854775807 would overflow a
    // signed 64-bit sum, so the count has to be checked before it is added. The message quotes the
    // count as written, or '1' where there is none, and names the cell where it starts: XFD is
    // column 16384, so the one after it is XFE.
    const Case cases[] = {
        {"repeats read as rows and cells",
         OdsRow(OdsCell("a") + OdsCell("b", "2")) + OdsRow(OdsEmpty("3") + OdsCell("c"), "2"),
         "1:a,b,b|2:,,,c|3:,,,c|"},
        {"trailing empty cells and rows fill the sheet exactly",
         OdsRow(OdsCell("a") + OdsEmpty("16383")) + OdsRow(OdsEmpty("16384"), "16777215"), "1:a|"},
        {"a text cell repeated to the last column", OdsRow(OdsCell("x") + OdsCell("y", "16383")), "1:x,y,y,y,y|"},
        {"missing, zero, negative and wordy counts read as 1",
         OdsRow(OdsCell("a", "0") + OdsCell("b", "-5") + OdsCell("c", "kettő") + OdsCell("d", " 2")), "1:a,b,c,d,d|"},
        {"an empty cell repeated near 2^63 after another",
         OdsRow(OdsCell("a") + OdsEmpty("9223372036854775807") + OdsCell("b")),
         "refused: not a valid .ods file: the sheet 'Adatok' repeats its cell B1 '9223372036854775807' times, "
         "past the 16384" + columns},
        {"a count past any 64-bit number",
         OdsRow(OdsEmpty("99999999999999999999999")),
         "refused: not a valid .ods file: the sheet 'Adatok' repeats its cell A1 '99999999999999999999999' times, "
         "past the 16384" + columns},
        {"one column too many", OdsRow(OdsCell("a") + OdsEmpty("16384")),
         "refused: not a valid .ods file: the sheet 'Adatok' repeats its cell B1 '16384' times, past the 16384" +
             columns},
        {"a cell after the last column", OdsRow(OdsEmpty("16384") + OdsCell("a")),
         "refused: not a valid .ods file: the sheet 'Adatok' repeats its cell XFE1 '1' times, past the 16384" +
             columns},
        {"rows repeated near 2^63 after a row", OdsRow(OdsCell("a")) + OdsRow(OdsCell("b"), "9223372036854775807"),
         "1:a|refused: not a valid .ods file: the sheet 'Adatok' repeats its row 2 '9223372036854775807' times, "
         "past the 16777216" + rows},
        {"a row after the last", OdsRow(OdsEmpty("1"), "16777216") + OdsRow(OdsCell("a")),
         "refused: not a valid .ods file: the sheet 'Adatok' repeats its row 16777217 '1' times, past the 16777216" +
             rows},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Ods(folder, c.Sheet), c.Read) << c.Name;
    // The row outside the table is passed over and does not count, so the table's first row is
    // still row 1.
    EXPECT_EQ(Ods(folder, OdsRow(OdsCell("b")), OdsRow(OdsCell("a"))), "1:b|") << "a row before any table";
}

// Rows and cells may carry their own number or follow on from the one before, and both ways must
// meet the same limits. After row 1048576 an unnumbered row is 1048577; after cell A an unnumbered
// cell is B.
TEST(WorkbookReaders, XlsxRowColumnAndStringNumbersStayInsideTheSheet)
{
    const TempDir folder;
    const std::string prefix = "refused: not a valid .xlsx file: the sheet 'Adatok' ";
    const std::string rows = ", outside the rows 1 to 16777216 a sheet may have";
    const std::string columns = ", outside the columns A to XFD a sheet may have";
    // XFD is 24 * 676 + 6 * 26 + 4 = 16384, the last column, so a lone cell there shows as five
    // empty ones. The number worked out for an item without one is used in the refusal, as with
    // 'XFE3' and '16777217'. The shared string 184467440737095516160 is ten times 2^64: a
    // conversion that wrapped around would arrive at 0 and wrongly find s0. A style index that
    // cannot be used is not refused, and the cell's value is read as it stands.
    const Case cases[] = {
        {"the last row and column, and rows and cells without numbers",
         "<row r=\"1048576\"><c r=\"A1048576\" t=\"s\"><v>0</v></c><c><v>7</v></c></row>"
         "<row><c t=\"inlineStr\"><is><t>i</t></is></c></row>"
         "<row r=\"16777216\"><c r=\"XFD16777216\"><v>1</v></c></row>",
         "1048576:s0,7|1048577:i|16777216:,,,,|"},
        {"a row numbered 2^63 - 1", "<row r=\"9223372036854775807\"><c><v>1</v></c></row>",
         prefix + "has a row numbered '9223372036854775807'" + rows},
        {"a row numbered 0", "<row r=\"0\"><c><v>1</v></c></row>", prefix + "has a row numbered '0'" + rows},
        {"a row numbered in words", "<row r=\"egy\"/>", prefix + "has a row numbered 'egy'" + rows},
        {"a row after the last without a number", "<row r=\"16777216\"/><row/>",
         prefix + "has a row numbered '16777217'" + rows},
        {"a column past XFD", "<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>", prefix + "has a cell 'XFE1'" + columns},
        {"a column of many letters", "<row r=\"1\"><c r=\"ZZZZZZZZZZZZZZZZZZZZZZZZ1\"><v>1</v></c></row>",
         prefix + "has a cell 'ZZZZZZZZZZZZZZZZZZZZZZZZ1'" + columns},
        {"a cell after XFD without a reference", "<row r=\"3\"><c r=\"XFD3\"><v>1</v></c><c><v>2</v></c></row>",
         prefix + "has a cell 'XFE3'" + columns},
        {"a shared string past the last", "<row r=\"2\"><c r=\"B2\" t=\"s\"><v>1</v></c></row>",
         prefix + "has a cell B2 that refers to shared string '1', which is not there"},
        {"a negative shared string", "<row r=\"2\"><c t=\"s\"><v>-1</v></c></row>",
         prefix + "has a cell A2 that refers to shared string '-1', which is not there"},
        {"a shared string past any 64-bit number", "<row r=\"2\"><c t=\"s\"><v>184467440737095516160</v></c></row>",
         prefix + "has a cell A2 that refers to shared string '184467440737095516160', which is not there"},
        {"a shared string in words", "<row r=\"2\"><c t=\"s\"><v>nulla</v></c></row>",
         prefix + "has a cell A2 that refers to shared string 'nulla', which is not there"},
        {"a style index past any number reads as no style",
         "<row r=\"1\"><c s=\"99999999999999999999\"><v>5</v></c><c s=\"-3\"><v>6</v></c></row>", "1:5,6|"},
    };
    // Refusals are compared word for word, so a change to a message in the reader has to be made
    // in these cases too.
    for (const Case &c : cases)
        EXPECT_EQ(Xlsx(folder, c.Sheet), c.Read) << c.Name;
}
