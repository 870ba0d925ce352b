// The .xlsx and .ods readers over small hand-made workbooks: the rows they read, and the numbers
// out of a sheet's range (repeat counts, row and column numbers, shared-string indices) that they
// refuse, naming the sheet and the cell or row.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/workbooks/ods_reader.h"
#include "data/workbooks/xlsx_reader.h"
#include "tests/support/temp_dir.h"
#include "tests/support/workbook_zip.h"

using namespace kovirda::data;
using namespace kovirda::testing;

namespace {

// The room for a cell's text that the helpers here pass to the opener. The escape test builds
// texts of 300 and 301 letters around it, so the two have to change together.
constexpr std::size_t KeptBytes = 300;

// What the reader reads: one "LINE:first cell text|…" a row, or "refused: MESSAGE" after the
// rows read before it, the file's name left out of the message.
std::string Read(const std::string &path, std::unique_ptr<SheetReader> (*open)(const std::string &, std::size_t))
{
    // Declared outside the try so that the rows read before a refusal stay in the result, as in
    // "1:a|refused: …".
    std::string read;
    try {
        const std::unique_ptr<SheetReader> reader = open(path, KeptBytes);
        // A null row ends the sheet. A row's texts are copied into `read` before the next one is
        // asked for.
        while (const SheetRow *row = reader->Next()) {
            read += std::to_string(row->Line) + ":";
            // The cells of the five fields.
            for (std::size_t i = 0; i < std::min<std::size_t>({row->Width, row->Cells.size(), 5}); ++i)
                read += (i ? "," : "") + row->Cells[i].Text;
            read += "|";
        }
    } catch (const std::runtime_error &error) {
        const std::string message = error.what();
        // A search with rfind from position 0 can match only at the start, so this requires the
        // message to open with the workbook's path.
        EXPECT_EQ(message.rfind(path + ": ", 0), 0U) << message;
        // The cut is made at the first ": ", so the path itself must not contain one.
        read += "refused: " + message.substr(message.find(": ") + 2);
    }
    return read;
}

// `before` comes before the table, in the spreadsheet.
std::string Ods(const TempDir &folder, const std::string &rows, const std::string &before = "")
{
    // Each call writes over the same file and reads it to the end before returning, so one folder
    // serves a whole table of cases.
    const std::string path = folder / "hand-made.ods";
    const std::string content =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>" +
        before + "<table:table table:name=\"Adatok\">" + rows + "</table:table></office:spreadsheet></office:body></office:document-content>";
    // The helper returns a string, so it uses EXPECT_TRUE; ASSERT_TRUE compiles only in functions
    // returning void. A failed write is reported and the reading goes on.
    EXPECT_TRUE(WriteWorkbook(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                     {"content.xml", content}}));
    return Read(path, OpenOds);
}

// The parts of an .xlsx workbook of one sheet "Adatok": `rows` in its sheet data, `after` after it.
WorkbookParts XlsxParts(const std::string &rows, const std::string &strings = "<si><t>s0</t></si>",
                        const std::string &after = "")
{
    // The parts hang together by ids: the sheet's r:id "rId1" leads through the relationships to
    // worksheets/sheet1.xml, and "rId2" to the shared strings. By default there is one shared
    // string, s0 at index 0, so index 1 is the first that is not there.
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    return {{"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + relationships +
                                       "\"><sheets><sheet name=\"Adatok\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
               {"xl/_rels/workbook.xml.rels",
                "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"" + relationships + "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                "<Relationship Id=\"rId2\" Type=\"" + relationships + "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                "</Relationships>"},
               {"xl/sharedStrings.xml", "<sst xmlns=\"" + main + "\">" + strings + "</sst>"},
               {"xl/worksheets/sheet1.xml", "<worksheet xmlns=\"" + main + "\"><sheetData>" + rows +
                                                "</sheetData>" + after + "</worksheet>"}};
}

// The counterpart of Ods: it packs the rows with XlsxParts, writes over the same file at each call
// and gives back what Read makes of it.
std::string Xlsx(const TempDir &folder, const std::string &rows, const std::string &strings = "<si><t>s0</t></si>")
{
    const std::string path = folder / "hand-made.xlsx";
    EXPECT_TRUE(WriteWorkbook(path, XlsxParts(rows, strings)));
    return Read(path, OpenXlsx);
}

// An empty `repeated` leaves the attribute out altogether, which is a different input from a count
// such as "0" or "-5" that is present but unusable.
std::string OdsCell(const std::string &text, const std::string &repeated = "")
{
    return "<table:table-cell office:value-type=\"string\"" +
           (repeated.empty() ? "" : " table:number-columns-repeated=\"" + repeated + "\"") + "><text:p>" + text +
           "</text:p></table:table-cell>";
}

// A cell with neither a value type nor a paragraph, as spreadsheets use to fill the space between
// and after the cells with text.
std::string OdsEmpty(const std::string &repeated)
{
    return "<table:table-cell table:number-columns-repeated=\"" + repeated + "\"/>";
}

// Takes cells already written as XML, so OdsCell and OdsEmpty can be strung together in it.
// `repeated` works as in OdsCell: when empty, no count is written.
std::string OdsRow(const std::string &cells, const std::string &repeated = "")
{
    return "<table:table-row" + (repeated.empty() ? "" : " table:number-rows-repeated=\"" + repeated + "\"") + ">" +
           cells + "</table:table-row>";
}

// `Name` is shown when the comparison fails, `Sheet` is the XML to put into the workbook and
// `Read` the text expected back. How much XML `Sheet` holds depends on the test: whole rows in the
// first two, a single cell in the test of error values.
struct Case {
    std::string Name, Sheet, Read;
};

}  // namespace

// The edge is checked from both sides. A cell and 16,383 empty ones make 16,384 columns and are
// read; with 16,384 empty ones the sum is 16,385 and the sheet is refused, naming B1, where the
// repeated cell starts.
TEST(WorkbookReaders, OdsRepeatCountsReachToTheSheetsEdgeAndNoFurther)
{
    const TempDir folder;
    const std::string columns = " columns a sheet may have";
    const std::string rows = " rows a sheet may have";
    // The counts near 2^63 are 2^63 - 1, the largest signed 64-bit number: adding even the one
    // cell or row before them would overflow, so the limit has to hold without such a sum. A count
    // too long for 64 bits must be refused too, not fall back to 1 as a wordy one does. Rows
    // without any text are counted but not given out, and a repeated row comes out once for each
    // line it stands on.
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
         "past the 16,384" + columns},
        {"a count past any 64-bit number",
         OdsRow(OdsEmpty("99999999999999999999999")),
         "refused: not a valid .ods file: the sheet 'Adatok' repeats its cell A1 '99999999999999999999999' times, "
         "past the 16,384" + columns},
        {"one column too many", OdsRow(OdsCell("a") + OdsEmpty("16384")),
         "refused: not a valid .ods file: the sheet 'Adatok' repeats its cell B1 '16384' times, past the 16,384" +
             columns},
        {"a cell after the last column", OdsRow(OdsEmpty("16384") + OdsCell("a")),
         "refused: not a valid .ods file: the sheet 'Adatok' repeats its cell XFE1 '1' times, past the 16,384" +
             columns},
        {"rows repeated near 2^63 after a row", OdsRow(OdsCell("a")) + OdsRow(OdsCell("b"), "9223372036854775807"),
         "1:a|refused: not a valid .ods file: the sheet 'Adatok' repeats its row 2 '9223372036854775807' times, "
         "past the 16,777,216" + rows},
        {"a row after the last", OdsRow(OdsEmpty("1"), "16777216") + OdsRow(OdsCell("a")),
         "refused: not a valid .ods file: the sheet 'Adatok' repeats its row 16,777,217 '1' times, past the 16,777,216" +
             rows},
    };
    // One TempDir serves all the cases, and the case's name is printed with a mismatch, since the
    // expected texts alone are hard to tell apart.
    for (const Case &c : cases)
        EXPECT_EQ(Ods(folder, c.Sheet), c.Read) << c.Name;
    EXPECT_EQ(Ods(folder, OdsRow(OdsCell("b")), OdsRow(OdsCell("a"))), "1:b|") << "a row before any table";
}

// Numbers may be given or left out. A row without one follows the row before it, 1048576 giving
// 1048577, and a cell without a reference takes the next column, so the limits have to hold for
// the counted numbers as well as the written ones.
TEST(WorkbookReaders, XlsxRowColumnAndStringNumbersStayInsideTheSheet)
{
    const TempDir folder;
    const std::string prefix = "refused: not a valid .xlsx file: the sheet 'Adatok' ";
    const std::string rows = ", outside the rows 1 to 16,777,216 a sheet may have";
    const std::string columns = ", outside the columns A to XFD a sheet may have";
    // XFD is column 16,384 and XFE the first past it. The long run of Zs would overflow 64 bits if
    // its letters were simply added up in base 26. For shared strings, "0.9" and "0abc" must not
    // be taken for index 0, which exists, while spaces around the number are allowed. A style
    // index that cannot be used does not refuse the sheet; the cell's value is read without a
    // style.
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
         prefix + "has a cell A2 whose shared string number 'nulla' is not a whole number"},
        {"a shared string number with a fraction", "<row r=\"2\"><c t=\"s\"><v>0.9</v></c></row>",
         prefix + "has a cell A2 whose shared string number '0.9' is not a whole number"},
        {"a shared string number followed by letters", "<row r=\"2\"><c t=\"s\"><v>0abc</v></c></row>",
         prefix + "has a cell A2 whose shared string number '0abc' is not a whole number"},
        {"a shared string number between spaces", "<row r=\"2\"><c t=\"s\"><v> 0 </v></c></row>", "2:s0|"},
        {"a style index past any number reads as no style",
         "<row r=\"1\"><c s=\"99999999999999999999\"><v>5</v></c><c s=\"-3\"><v>6</v></c></row>", "1:5,6|"},
    };
    // These refusals are compared whole, so a case that expects nothing before "refused:" also
    // proves that no row was given out first.
    for (const Case &c : cases)
        EXPECT_EQ(Xlsx(folder, c.Sheet), c.Read) << c.Name;
}

namespace {

// The cells as the import takes them: one "LINE:" a row, then its first five cells, an error as
// "!NAME", a text cut as "TEXT+cut", and the cells hidden under a merged area as "/hidden:B".
std::string Cells(const std::string &path, std::unique_ptr<SheetReader> (*open)(const std::string &, std::size_t))
{
    // Kept outside the try, as in Read, so that rows given out before a refusal are part of what
    // is compared.
    std::string read;
    try {
        const std::unique_ptr<SheetReader> reader = open(path, KeptBytes);
        while (const SheetRow *row = reader->Next()) {
            read += std::to_string(row->Line) + ":";
            // All cells up to the row's width are written here: texts in F and G give
            // "9:,,,,,messze,el". A hidden cell between others keeps its place with an empty text,
            // while hidden ones at the end do not count towards the width.
            for (std::size_t i = 0; i < std::min<std::size_t>(row->Width, row->Cells.size()); ++i) {
                const SheetCell &cell = row->Cells[i];
                // The std::string around the "!" is needed: both sides of the first + would
                // otherwise be plain character pointers, which cannot be added.
                read += (i ? "," : "") + std::string(cell.Kind == CellKind::Error ? "!" : "") + cell.Text +
                        (cell.Cut ? "+cut" : "");
            }
            // `Hidden` is gone through to its own end, not to the row's width, because a hidden
            // cell may lie past the last text: "7:Nagy/hidden:E" has a width of one and a mark on
            // the fifth column.
            for (std::size_t i = 0; i < row->Hidden.size(); ++i) {
                if (row->Hidden[i])
                    read += "/hidden:" + std::string(1, static_cast<char>('A' + i));
            }
            read += "|";
        }
    } catch (const std::runtime_error &error) {
        const std::string message = error.what();
        // Drops the file's name as Read does, by cutting at the first ": ", but without checking
        // that the name was there.
        read += "refused: " + message.substr(message.find(": ") + 2);
    }
    return read;
}

// Like Ods, but read through Cells, so that errors, cuts and hidden cells show, and with the
// calcext namespace declared, which the error cell saved by Calc needs for its calcext:value-type
// attribute.
std::string OdsCells(const TempDir &folder, const std::string &rows)
{
    const std::string path = folder / "cells.ods";
    const std::string content =
        "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:calcext=\"urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
        "<table:table table:name=\"Adatok\">" + rows + "</table:table></office:spreadsheet></office:body></office:document-content>";
    EXPECT_TRUE(WriteWorkbook(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                     {"content.xml", content}}));
    return Cells(path, OpenOds);
}

// `after` lands behind the closing sheetData tag. That is where a worksheet lists its merged
// areas, so a reader going straight through comes to the areas only after the rows they cover.
std::string XlsxCells(const TempDir &folder, const std::string &rows, const std::string &after = "")
{
    const std::string path = folder / "cells.xlsx";
    EXPECT_TRUE(WriteWorkbook(path, XlsxParts(rows, "<si><t>s0</t></si>", after)));
    return Cells(path, OpenXlsx);
}

// Used to build lists of about 100,000 merged areas and texts at the limit of a field's room. Zero
// times gives an empty text.
std::string Repeated(const std::string &piece, std::size_t times)
{
    std::string text;
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

}  // namespace

// What tells an error from text is checked in both formats. In .xlsx the cell says so itself with
// t="e". In .ods it is either Calc's own value type or a formula whose text is an error's name.
TEST(WorkbookReaders, ErrorValuesReadAsErrorsWhateverProgramSavedThem)
{
    const TempDir folder;
    // The formula 1/0 is not worked out; the value saved beside it in the v element is what the
    // cell gives.
    EXPECT_EQ(XlsxCells(folder, "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>a</t></is></c>"
                                "<c r=\"B3\" t=\"e\"><f>1/0</f><v>#DIV/0!</v></c></row>"),
              "3:a,!#DIV/0!|");
    // The last two cases hold the rule in from both sides: "#DIV/0!" without a formula is text
    // somebody typed, and "#DIV/0" from a formula lacks the "!" and so is not an error's name.
    const Case cases[] = {
        {"Calc's error cell", "<table:table-cell table:formula=\"of:=1/0\" office:value-type=\"string\" "
                              "office:string-value=\"\" calcext:value-type=\"error\"><text:p>#DIV/0!</text:p>"
                              "</table:table-cell>", "1:!#DIV/0!|"},
        {"an error given as a formula's text result",
         "<table:table-cell table:formula=\"of:=1/0\" office:value-type=\"string\"><text:p>#DIV/0!</text:p>"
         "</table:table-cell>", "1:!#DIV/0!|"},
        {"an error as the text of a formula without a value type",
         "<table:table-cell table:formula=\"of:=[.Z9]\"><text:p>#N/A</text:p></table:table-cell>", "1:!#N/A|"},
        {"the same text typed, without a formula, is text",
         "<table:table-cell office:value-type=\"string\"><text:p>#DIV/0!</text:p></table:table-cell>", "1:#DIV/0!|"},
        {"a formula whose text merely looks alike",
         "<table:table-cell table:formula=\"of:=&quot;#DIV/0&quot;\" office:value-type=\"string\"><text:p>#DIV/0"
         "</text:p></table:table-cell>", "1:#DIV/0|"},
    };
    // `Sheet` is a lone cell in this test, so the row around it is added here.
    for (const Case &c : cases)
        EXPECT_EQ(OdsCells(folder, "<table:table-row>" + c.Sheet + "</table:table-row>"), c.Read) << c.Name;
}

// Text under a merged area does not show in the spreadsheet program, so a row must not pass it on
// as if it did. The reader leaves the text out and marks the cell instead.
TEST(WorkbookReaders, TextUnderAMergedAreaIsMarkedHiddenNotTaken)
{
    const TempDir folder;
    const std::string cell = "<table:table-cell office:value-type=\"string\"><text:p>";
    // The area at B1 spans two columns, so C1 is covered. The covered cell after it has no text
    // and gets no mark. In the second row a covered cell with text is repeated twice and marks
    // both A and B, and the row is still given out although no text of it can be taken.
    EXPECT_EQ(OdsCells(folder, "<table:table-row>" + cell + "Kiss</text:p></table:table-cell>"
                               "<table:table-cell table:number-columns-spanned=\"2\" office:value-type=\"string\">"
                               "<text:p>Eger</text:p></table:table-cell>"
                               "<table:covered-table-cell office:value-type=\"string\"><text:p>Fő u. 1</text:p>"
                               "</table:covered-table-cell><table:covered-table-cell/></table:table-row>"
                               "<table:table-row><table:covered-table-cell table:number-columns-repeated=\"2\" "
                               "office:value-type=\"string\"><text:p>x</text:p></table:covered-table-cell>"
                               "</table:table-row>"),
              "1:Kiss,Eger/hidden:C|2:/hidden:A/hidden:B|");

    const auto inlineCell = [](const std::string &reference, const std::string &text) {
        return "<c r=\"" + reference + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
    };
    // The same rows are read with and without merged areas, so the differences come from the areas
    // alone. E7 stands apart from A7 so that an area can begin at an empty cell, D7, and still
    // hide text.
    const std::string rows = "<row r=\"6\">" + inlineCell("A6", "Kiss") + inlineCell("B6", "Eger") +
                             inlineCell("C6", "Fő u. 1") + inlineCell("D6", "1") + "</row>"
                             "<row r=\"7\">" + inlineCell("A7", "Nagy") + inlineCell("E7", "rejtett") + "</row>"
                             "<row r=\"8\">" + inlineCell("A8", "alatta") + "</row>"
                             "<row r=\"9\">" + inlineCell("F9", "messze") + inlineCell("G9", "el") + "</row>";
    // Without merged areas all the texts are taken, including "rejtett" and "alatta", which the
    // next check hides.
    EXPECT_EQ(XlsxCells(folder, rows), "6:Kiss,Eger,Fő u. 1,1|7:Nagy,,,,rejtett|8:alatta|9:,,,,,messze,el|");
    // Each area keeps its first cell and hides the rest: B6:C6 hides C6, A7:A8 hides A8 in the row
    // below, and D7:E8 hides E7 although D7 itself is empty.
    EXPECT_EQ(XlsxCells(folder, rows, "<mergeCells count=\"4\"><mergeCell ref=\"B6:C6\"/><mergeCell ref=\"D7:E8\"/>"
                                      "<mergeCell ref=\"A7:A8\"/><mergeCell ref=\"F9:G9\"/></mergeCells>"),
              "6:Kiss,Eger,,1/hidden:C|7:Nagy/hidden:E|8:/hidden:A|9:,,,,,messze/hidden:G|");
    // The areas are held in memory: a bounded count of them, those past the columns read not
    // counted.
    const std::string far = Repeated("<mergeCell ref=\"CA1:CB1\"/>", 100'001);
    const std::string many = Repeated("<mergeCell ref=\"A1:B1\"/>", 100'000);
    // The 100,001 areas in `far` would be over the limit by themselves. That the sheet is still
    // read in full shows they are left out of the count.
    EXPECT_EQ(XlsxCells(folder, rows, "<mergeCells>" + far + many + "</mergeCells>"),
              "6:Kiss,Eger,Fő u. 1,1|7:Nagy,,,,rejtett|8:alatta|9:,,,,,messze,el|");
    // The area C9:D9 is number 100,001. No row comes before the refusal, although the areas are
    // listed after the rows, because this reader looks through the sheet for them first.
    EXPECT_EQ(XlsxCells(folder, rows, "<mergeCells>" + many + "<mergeCell ref=\"C9:D9\"/></mergeCells>"),
              "refused: not a valid .xlsx file: the sheet 'Adatok' has more than 100,000 merged areas in the "
              "columns read");
}

namespace {

// A workbook of the worksheets `sheets`, each its rows and what follows them, named "S1", "S2"…
WorkbookParts XlsxSheets(const std::vector<std::pair<std::string, std::string>> &sheets)
{
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string relationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    // Filled side by side in the loop, as a sheet's entry in the workbook and its relationship
    // must carry the same "rId".
    std::string listed, targets;
    WorkbookParts parts;
    // Counts from 1 because the number goes into the sheet's name, its ids and its file name; the
    // vector is indexed with i - 1.
    for (std::size_t i = 1; i <= sheets.size(); ++i) {
        const std::string n = std::to_string(i);
        listed += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
        targets += "<Relationship Id=\"rId" + n + "\" Type=\"" + relationships + "/worksheet\" Target=\"worksheets/sheet" +
                   n + ".xml\"/>";
        // There is no shared-string part in this workbook, so cells here carry their text inline,
        // as Text writes them.
        parts.emplace_back("xl/worksheets/sheet" + n + ".xml", "<worksheet xmlns=\"" + main + "\"><sheetData>" +
                                                                 sheets[i - 1].first + "</sheetData>" +
                                                                 sheets[i - 1].second + "</worksheet>");
    }
    parts.emplace_back("xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + relationships +
                                              "\"><sheets>" + listed + "</sheets></workbook>");
    parts.emplace_back("xl/_rels/workbook.xml.rels",
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
                           targets + "</Relationships>");
    return parts;
}

// "S2.7:Kiss,Eger/hidden:C7|": a row's sheet, line, texts and the cells hidden under a merged area.
std::string Described(const SheetRow &row)
{
    std::string read = "S" + std::to_string(row.Sheet) + "." + std::to_string(row.Line) + ":";
    for (std::size_t i = 0; i < std::min<std::size_t>(row.Width, row.Cells.size()); ++i)
        read += (i ? "," : "") + row.Cells[i].Text;
    // Goes through `Hidden` to its own end, as Cells does, so marks to the right of the last text
    // are written too. CellName also copes with columns past Z, such as BL.
    for (std::size_t i = 0; i < row.Hidden.size(); ++i) {
        if (row.Hidden[i])
            read += "/hidden:" + CellName(static_cast<std::int64_t>(i), row.Line);
    }
    return read + "|";
}

// The rows read by a reader that may read again: "again|" where it raised ReadAgain, then the rows
// once more. A reader must be settled after its last row or error, and while it reads again.
std::string CellsReadOnce(const std::string &path)
{
    std::string read;
    // Set once the reader has asked to begin again. From then on the checks are stricter: each row
    // must be settled, and a second ReadAgain fails the test.
    bool again = false;
    try {
        const std::unique_ptr<SheetReader> reader = OpenXlsx(path, KeptBytes);
        // Comes before the first call of Next. It lets the reader give out rows before it knows
        // the merged areas, at the price of a possible ReadAgain.
        reader->MayReadAgain();
        for (;;) {
            // The inner try lies within the loop so that ReadAgain does not end the reading: the
            // same reader is simply asked for its next row, which is then the first one again.
            try {
                const SheetRow *row = reader->Next();
                // During the first reading a row may still be taken back, so nothing is asked of
                // it. Once the rows are read again they are final, and the reader must say so
                // after each call, the last one included.
                EXPECT_TRUE(!again || reader->Settled()) << read;
                if (!row)
                    break;
                read += Described(*row);
            } catch (const ReadAgain &) {
                EXPECT_FALSE(again) << "read again twice: " << read;
                again = true;
                // The rows of the first reading stay in front of this mark. The test cuts them off
                // there and compares what follows.
                read += "again|";
            }
        }
        // Reached only by the break after the last row. Whether the rows were read once or twice,
        // nothing may be open by then.
        EXPECT_TRUE(reader->Settled()) << read;
    } catch (const std::runtime_error &error) {
        const std::string message = error.what();
        read += "refused: " + message.substr(message.find(": ") + 2);
    }
    return read;
}

// The rows read by a reader that looks through each sheet for its merged areas first.
std::string CellsLookingAhead(const std::string &path)
{
    std::string read;
    try {
        // MayReadAgain is not called, so rows come out only once the areas over them are known.
        // The result serves as the standard for CellsReadOnce.
        const std::unique_ptr<SheetReader> reader = OpenXlsx(path, KeptBytes);
        while (const SheetRow *row = reader->Next()) {
            read += Described(*row);
        }
    } catch (const std::runtime_error &error) {
        const std::string message = error.what();
        read += "refused: " + message.substr(message.find(": ") + 2);
    }
    return read;
}

// An inline string, so the cell needs no entry in a shared-string table.
std::string Text(const std::string &reference, const std::string &text)
{
    return "<c r=\"" + reference + "\" t=\"inlineStr\"><is><t>" + text + "</t></is></c>";
}

// Takes the areas as one text with a space between them: "A1:E1 C2:D2" becomes two mergeCell
// elements. An empty text gives an empty list.
std::string Merged(const std::string &areas)
{
    std::string listed;
    for (std::size_t at = 0; at < areas.size();) {
        // After the last area find gives npos, which the minimum turns into the text's length;
        // `at` then moves past the end and the loop stops. In "A1:E1 C2:D2" the ends are 5 and 11,
        // the starts 0 and 6. A space at the very end adds no area.
        const std::size_t end = std::min(areas.find(' ', at), areas.size());
        listed += "<mergeCell ref=\"" + areas.substr(at, end - at) + "\"/>";
        at = end + 1;
    }
    return "<mergeCells>" + listed + "</mergeCells>";
}

}  // namespace

// Merged areas come after the rows in a worksheet. Reading once therefore means giving out rows
// first and starting over if an area turns out to hide text among them. The test holds two things:
// the final rows or refusal are those of the look-ahead reader, and starting over happens just in
// the cases marked for it.
TEST(WorkbookReaders, AnXlsxSheetReadOnceGivesWhatALookAheadGaveAndReadsAgainOnlyForHiddenText)
{
    const TempDir folder;
    const std::string path = folder / "once.xlsx";
    const std::string title = "<row r=\"1\">" + Text("A1", "Címlista") + "</row>";
    // The texts are placed for the areas below: C2 can be hidden by B2:C2, E3 by an area beginning
    // at the empty D3, and A4 by A3:A4 from the row above.
    const std::string rows = "<row r=\"2\">" + Text("A2", "Kiss") + Text("B2", "Eger") + Text("C2", "Fő u. 1") + "</row>"
                             "<row r=\"3\">" + Text("A3", "Nagy") + Text("E3", "rejtett") + "</row>"
                             "<row r=\"4\">" + Text("A4", "alatta") + "</row>";
    // BL is column 64 and BM column 65; BK2:BN2 begins at an empty cell to the left of both and so
    // hides the two texts.
    const std::string wide = "<row r=\"2\">" + Text("A2", "Kiss") + Text("BL2", "x") + Text("BM2", "y") + "</row>";
    // One more than the 100,000 areas allowed: the last one, C9:D9, tips the count.
    const std::string many = Merged(Repeated("A1:B1 ", 100'000) + "C9:D9");
    // Records of two kinds, some with an address and some without, 20,000 of them below a title
    // and above a total, which are merged over empty cells.
    std::string records = title;
    for (int line = 2; line < 20'002; ++line) {
        const std::string n = std::to_string(line);
        records += "<row r=\"" + n + "\">" + Text("A" + n, "Név") + Text("B" + n, "Pécs") +
                   (line % 2 == 0 ? Text("C" + n, "Fő u.") : "") + "</row>";
    }
    // The area A20002:D20002 covers the empty B to D of this row and stops short of the number in
    // E, so the total hides nothing.
    records += "<row r=\"20002\">" + Text("A20002", "Összesen") + "<c r=\"E20002\"><v>5</v></c></row>";
    // `Sheets` has one pair for each worksheet: its rows, then the XML after them, as XlsxSheets
    // takes them.
    struct ReadOnce {
        const char *Name;
        std::vector<std::pair<std::string, std::string>> Sheets;
        bool Again;  // whether the rows are read again
    };
    // An area with text in its first cell only, such as C2:D2, needs no second reading. Rows out
    // of order do, although F1:G1 hides nothing. Where two of three sheets hide text, the reader
    // still starts over just once. The cases with a fault after the rows make sure that the same
    // refusal, with the same rows before it, comes out either way, and those with too many areas
    // that a second reading is spared when no row has been given out yet.
    const ReadOnce cases[] = {
        {"no merged areas", {{title + rows, ""}}, false},
        {"a title merged over empty cells", {{title + rows, Merged("A1:E1")}}, false},
        {"areas over empty cells and the first cells of areas", {{title + rows, Merged("B3:D4 A1:A1 C2:D2")}}, false},
        {"text hidden in the data rows", {{title + rows, Merged("B2:C2 D3:E4 A3:A4")}}, true},
        {"text hidden past the columns read", {{wide, Merged("BK2:BN2")}}, true},
        {"the later of three sheets hides text", {{title + rows, ""}, {rows, Merged("A3:A4")}, {rows, Merged("B2:C2")}},
         true},
        {"many records below a title and above a total", {{records, Merged("A1:E1 A20002:D20002")}}, false},
        {"many records, one hiding text", {{records, Merged("A1:E1 B10000:C10000 A20002:D20002")}}, true},
        {"rows out of order are not known to be clear", {{"<row r=\"5\">" + Text("A5", "a") + "</row>" + rows,
                                                          Merged("F1:G1")}}, true},
        {"too many areas, listed after the rows", {{title + rows, many}}, true},
        {"too many areas before the first row", {{"", many}, {rows, ""}}, false},
        {"XML broken after the rows, areas listed", {{rows, Merged("A1:E1") + "<broken"}}, true},
        {"XML broken after the rows, no areas", {{rows, "<broken"}}, false},
        {"a row out of the sheet after hidden text", {{rows + "<row r=\"0\"/>", Merged("A3:A4")}}, true},
        {"a row out of the sheet, areas hiding nothing", {{rows + "<row r=\"0\"/>", Merged("A1:E1")}}, false},
        {"a row out of the sheet, areas past broken XML",
         {{title, ""}, {rows + "<row r=\"0\"/>", Merged("A1:E1") + "<broken"}}, true},
    };
    for (const ReadOnce &c : cases) {
        // Ends the test if the write fails, because all the cases share one path and going on
        // could read the workbook of the case before.
        ASSERT_TRUE(WriteWorkbook(path, XlsxSheets(c.Sheets))) << c.Name;
        const std::string once = CellsReadOnce(path), ahead = CellsLookingAhead(path);
        // Finds the last mark. The 6 added below is the length of "again|", so the comparison
        // starts at the first row of the second reading. Without a mark the whole text is
        // compared.
        const std::size_t again = once.rfind("again|");
        EXPECT_EQ(again != std::string::npos, c.Again) << c.Name << ": " << once;
        EXPECT_EQ(again == std::string::npos ? once : once.substr(again + 6), ahead) << c.Name;
    }
}

TEST(WorkbookReaders, XlsxEscapesAreUndoneBeforeAFieldsRoomIsMeasured)
{
    // KeptBytes is 300: a text of 300 characters is kept whole, one of 301 is cut, however written.
    const TempDir folder;
    // Each text is put in twice, as an inline string and as the saved result of a formula, since
    // both have to be unescaped before they are measured.
    const auto cells = [&](const std::string &text) {
        return XlsxCells(folder, "<row r=\"1\"><c t=\"inlineStr\"><is><t>" + text + "</t></is></c>"
                                 "<c t=\"str\"><f>A1</f><v>" + text + "</v></c></row>");
    };
    const std::string kept(300, 'A'), cut(301, 'A');
    // Stored, this takes 7 × 300 = 2,100 bytes, far over the limit; unescaped it is 300 letters
    // and fits. Measured as stored, it would be cut.
    EXPECT_EQ(cells(Repeated("_x0041_", 300)), "1:" + kept + "," + kept + "|");
    EXPECT_EQ(cells(Repeated("_x0041_", 301)), "1:" + kept + "+cut," + kept + "+cut|");
    // Escaped and plain letters count alike: 150 and 151 make 301, one too many.
    EXPECT_EQ(cells(Repeated("_x0041_", 150) + Repeated("A", 151)), "1:" + kept + "+cut," + kept + "+cut|");
    EXPECT_EQ(cells(Repeated("A", 300)), "1:" + kept + "," + kept + "|");
    // The carriage return is restored, and _x005F_ turns into the underscore of a literal
    // "_x0041_", which is not unescaped a second time. The last "_x00e9" has no closing underscore
    // and stays as it is.
    EXPECT_EQ(cells("a_x000D_b_x005F_x0041_c_x00e9"), "1:a\rb_x0041_c_x00e9,a\rb_x0041_c_x00e9|");
}

TEST(WorkbookReaders, OtherKindsOfWorkbookAreNamedWithWhatToDo)
{
    const TempDir folder;
    // A compound file of one directory sector holding the root entry and `stream`.
    const auto compound = [&](const std::string &stream) {
        // 1,536 bytes, all zero at first. The directory takes up the last 512, room for four
        // entries of 128 bytes, of which two are filled in.
        std::string file(1024 + 128 * 4, '\0');
        const unsigned char magic[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
        file.replace(0, 8, reinterpret_cast<const char *>(magic), 8);
        // Writes an entry at byte `at`: the name first, its length at 64 and its type at 66. A
        // name must stay under 32 characters, or it would run into the length.
        const auto entry = [&](std::size_t at, const std::string &name, char type) {
            // Names are UTF-16, little-endian: an ASCII letter goes into each even byte, and the
            // zero after it is already there.
            for (std::size_t i = 0; i < name.size(); ++i)
                file[at + 2 * i] = name[i];
            // The length is in bytes and includes the closing zero character: "Book" gives 2 × (4
            // + 1) = 10.
            file[at + 64] = static_cast<char>(2 * (name.size() + 1));
            file[at + 66] = type;
        };
        entry(1024, "Root Entry", 5);
        entry(1024 + 128, stream, 2);
        // The name ends in .xlsx whatever the file holds, so the reader has to tell the kind by
        // the content.
        const std::string path = folder / "compound.xlsx";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // when it is opened on the next line.
        std::ofstream(path, std::ios::binary) << file;
        return Cells(path, OpenXlsx);
    };
    EXPECT_EQ(compound("EncryptedPackage"),
              "refused: the workbook is protected by a password: save it without one and import that");
    EXPECT_EQ(compound("Workbook"),
              "refused: an .xls workbook, the older Excel format: save it as .xlsx or .ods and import that");
    EXPECT_EQ(compound("Book"),
              "refused: an .xls workbook, the older Excel format: save it as .xlsx or .ods and import that");
    // A stream name that is not recognised gets the general message, which covers both encryption
    // and older formats.
    EXPECT_EQ(compound("Anything"), "refused: the workbook is encrypted or in an older format; save it as .xlsx "
                                    "without a password and import that");

    const std::string types = "[Content_Types].xml";
    // Starts from a workbook that reads well and adds the content types, so a refusal can come
    // only from `mainType` or from the parts in `extra`.
    const auto typed = [&](const std::string &mainType, WorkbookParts extra = {}) {
        WorkbookParts parts = XlsxParts("<row r=\"1\"><c><v>1</v></c></row>");
        parts.push_back({types, "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + mainType + "\"/></Types>"});
        parts.insert(parts.end(), extra.begin(), extra.end());
        const std::string path = folder / "typed.xlsx";
        EXPECT_TRUE(WriteWorkbook(path, parts));
        return Cells(path, OpenXlsx);
    };
    // The plain type is read as usual, which shows that the added part does not cause the refusals
    // below.
    EXPECT_EQ(typed("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"), "1:1|");
    EXPECT_EQ(typed("application/vnd.ms-excel.sheet.macroEnabled.main+xml"),
              "refused: an .xlsm workbook, one with macros: save it as .xlsx or .ods and import that");
    EXPECT_EQ(typed("application/vnd.ms-excel.sheet.binary.macroEnabled.main"),
              "refused: an .xlsb workbook, Excel's binary format: save it as .xlsx or .ods and import that");
    // The type is that of an ordinary .xlsx here; the presence of xl/workbook.bin is enough to
    // name the binary format.
    EXPECT_EQ(typed("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                    {{"xl/workbook.bin", "binary"}}),
              "refused: an .xlsb workbook, Excel's binary format: save it as .xlsx or .ods and import that");

    const std::string encrypted = folder / "encrypted.ods";
    // The content is deliberately not XML, as an encrypted part would be. The password message
    // therefore has to come from the encryption-data element in the manifest, before the content
    // is parsed.
    EXPECT_TRUE(WriteWorkbook(encrypted, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                          {"META-INF/manifest.xml",
                                           "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:"
                                           "manifest:1.0\"><manifest:file-entry manifest:full-path=\"content.xml\">"
                                           "<manifest:encryption-data manifest:checksum=\"x\"/></manifest:file-entry>"
                                           "</manifest:manifest>"},
                                          {"content.xml", "\x8f\x12 not XML"}}));
    EXPECT_EQ(Cells(encrypted, OpenOds),
              "refused: the workbook is protected by a password: save it without one and import that");
}
