/*
 * Pulls rows out of CsvSource and SheetSource and compares them, written as single lines, with
 * what the import should see. Pulled drives either source through RowSource until it ends, and
 * Described turns a row into its line. The CSV tests write a temporary file and read it back,
 * while the sheet tests give SheetSource a LaidOutSheets whose rows are built in memory, so no
 * workbook is needed. Between them they cover how the header is recognised, which sheets and cells
 * are left out or refused and with what words, and how columns are chosen by name or position.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data/csv/csv_source.h"
#include "data/sheets/sheet_source.h"
#include "rules/field_captions.h"
#include "tests/support/temp_dir.h"

using namespace kovirda;
using namespace kovirda::data;
using namespace kovirda::testing;

namespace {

// A row as the import sees it, in one line: "SHEET|LINE|the five texts, or REFUSAL, or what is
// left out|NOTES|CHANGES".
std::string Described(const SourceRow &row)
{
    // Rows from a CSV file have no sheet name, so their lines begin with "|".
    std::string text = std::string(row.Sheet) + "|" + std::to_string(row.Line) + "|";
    // What is left out goes before a refusal, and either one replaces the texts.
    if (!row.LeftOut.empty()) {
        text += "left out: " + row.LeftOut;
    } else if (!row.Refusal.empty()) {
        text += "refused: " + row.Refusal;
    } else {
        // A "#" follows a text that came from a number: "630#" was a number cell, "1" a text one.
        for (std::size_t i = 0; i < row.Texts.size(); ++i)
            text += (i ? "," : "") + std::string(row.Texts[i]) + (row.Number[i] ? "#" : "");
    }
    // Notes and changes are added whichever of the three forms was chosen above.
    for (const std::string &note : row.Notes)
        text += "|" + note;
    for (const std::string &change : row.Changes)
        text += "|changed: " + change;
    return text;
}

std::vector<std::string> Pulled(RowSource &source)
{
    std::vector<std::string> rows;
    // The row is turned into a string of its own before the next pull, because a source may reuse
    // the row it points to.
    while (const SourceRow *row = source.Next())
        rows.push_back(Described(*row));
    EXPECT_EQ(source.Next(), nullptr) << "a source that ended stays ended";
    return rows;
}

std::vector<std::string> CsvRows(const std::string &text)
{
    TempDir dir;
    const std::string path = (dir / "rows.csv").string();
    // The stream is a temporary, so the file is written and closed before the source opens it.
    // Binary mode keeps the \r\n of the tests as they are.
    std::ofstream(path, std::ios::binary) << text;
    // Declared after dir, the source is destroyed before it, so the file is let go before its
    // directory.
    CsvSource source(path, ',', CsvEncoding::Utf8, 100);
    return Pulled(source);
}

// Rows a test lays out, as a workbook reader would find them.
class LaidOutSheets : public SheetReader {
public:
    explicit LaidOutSheets(std::vector<SheetRow> rows, std::vector<std::string> names)
        : rows_(std::move(rows)), names_(std::move(names))
    {
    }
    // at_ stops at the end, so further calls keep returning null. The rows are not changed after
    // construction, so earlier pointers stay valid.
    const SheetRow *Next() override { return at_ < rows_.size() ? &rows_[at_++] : nullptr; }
    // This goes by the names and not the rows, so a sheet without rows still counts.
    bool ManySheets() override { return names_.size() > 1; }
    // The list of names must not be empty.
    std::string FirstSheetName() const override { return names_.front(); }

private:
    std::vector<SheetRow> rows_;
    std::vector<std::string> names_;
    std::size_t at_ = 0;
};

// Builds a row whose cells fill the columns from A onwards; an empty cell in the list still takes
// up its column. The sheet's number and name are set before Clear, so the tests rely on Clear
// leaving them alone.
SheetRow Row(std::size_t sheet, std::string name, std::int64_t line, std::vector<SheetCell> cells)
{
    SheetRow row;
    row.Sheet = sheet;
    row.SheetName = std::move(name);
    row.Clear(line);
    for (std::size_t i = 0; i < cells.size(); ++i)
        row.Place(i, std::move(cells[i]));
    return row;
}

SheetCell Text(std::string text) { return {CellKind::Text, std::move(text), false}; }
SheetCell Number(std::string text) { return {CellKind::Number, std::move(text), false}; }

std::vector<SheetCell> Header()
{
    std::vector<SheetCell> cells;
    for (const std::string_view caption : FieldCaptions)
        cells.push_back(Text(std::string(caption)));
    return cells;
}

// The captions after an empty cell, as pandas writes its index column's caption.
std::vector<SheetCell> Indexed()
{
    // The extra cell moves the five captions from columns A to E over to B to F.
    std::vector<SheetCell> cells = Header();
    cells.insert(cells.begin(), SheetCell{});
    return cells;
}

// The start of the refusal given when no sheet has the header; cases add to it what the first
// sheet's row 1 does hold.
const std::string NoHeader = "refused: the first row must hold the five captions 'Név', 'Város', "
                             "'Utca,hsz,emelet,ajtó', 'Telefon', 'Fizetés'";

}  // namespace

TEST(CsvSource, HandsOverTheRowsAfterTheHeaderOrTheHeadersRefusalAlone)
{
    // The address caption has commas of its own, so it must be quoted to count as one field.
    const std::string header = "Név,Város,\"Utca,hsz,emelet,ajtó\",Telefon,Fizetés\r\n";
    EXPECT_EQ(CsvRows(header + "Anna,Pécs,,1,5\r\nBéla,,,2\r\n\"a\"b,,,,\r\n"),
              (std::vector<std::string>{"|2|Anna,Pécs,,1,5", "|3|refused: expected 5 fields, found 4",
                                        "|4|refused: text after the closing quote of a field"}));
    // A header with no rows under it is no error, and nothing is handed over.
    EXPECT_EQ(CsvRows(header), std::vector<std::string>{});
    const std::vector<std::string> refused = CsvRows("Name,City\r\nAnna,Pécs,,1,5\r\n");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_TRUE(refused[0].starts_with("|1|refused: ")) << refused[0];
}

TEST(SheetSource, TakesTheSheetsThatBeginWithTheHeaderAndLeavesOutTheOthers)
{
    struct Case {
        const char *what;
        std::vector<SheetRow> rows;
        // Every sheet of the workbook in order, with those that have no rows; this is how an empty
        // first sheet becomes known.
        std::vector<std::string> names;
        std::vector<std::string> pulled;
    };
    const Case cases[] = {
        {"one sheet",
         {Row(1, "Adatok", 1, Header()), Row(1, "Adatok", 3, {Text("Anna"), {}, {}, Number("6.3E+2"), Number("5")})},
         {"Adatok"},
         {"Adatok|3|Anna,,,630#,5#|changed: Telefon was a number in the sheet; a leading zero may have been lost"}},
        {"a sheet without the header is passed over, after the first, in one line",
         {Row(1, "A", 1, Header()), Row(2, "Notes", 1, {Text("x")}), Row(2, "Notes", 2, {Text("y")}),
          Row(3, "C", 1, Header()), Row(3, "C", 2, {Text("Béla"), {}, {}, Text("2")})},
         {"A", "Notes", "C"},
         {"Notes|0|left out: sheet 'Notes' left out: its first row is not the header: cell A1 holds 'x' where "
          "Név belongs",
          "C|2|Béla,,,2,"}},
        {"a first sheet without the header",
         {Row(1, "A", 1, {Text("Név")}), Row(1, "A", 2, {Text("x")}), Row(2, "B", 1, Header()),
          Row(2, "B", 2, {Text("y"), {}, {}, Text("1")})},
         {"A", "B"},
         {"A|0|left out: sheet 'A' left out: its first row is not the header: cell B1 is empty where Város belongs",
          "B|2|y,,,1,"}},
        {"a first sheet without the header, and no sheet with it: refused once every sheet is seen",
         {Row(1, "A", 1, {Text("Név")}), Row(1, "A", 2, {Text("x")}), Row(2, "B", 1, {Text("y")})},
         {"A", "B"},
         {"B|0|left out: sheet 'B' left out: its first row is not the header: cell A1 holds 'y' where Név belongs",
          "A|1|" + NoHeader + "; it holds 'Név'; try --columns 'Név=Név'"}},
        {"an empty first sheet",
         {Row(2, "B", 1, Header())},
         {"Üres", "B"},
         {"Üres|0|left out: sheet 'Üres' left out: its first row is not the header: row 1 is empty"}},
        {"an empty first sheet, and no sheet with the header", {Row(2, "B", 1, {Text("y")})}, {"Üres", "B"},
         {"B|0|left out: sheet 'B' left out: its first row is not the header: cell A1 holds 'y' where Név belongs",
          "Üres|1|" + NoHeader}},
        {"a first sheet with a column before the captions, and no row under them",
         {Row(1, "A", 1, Indexed()), Row(2, "B", 1, Header()), Row(2, "B", 2, {Text("y"), {}, {}, Text("1")})},
         {"A", "B"},
         {"A|0|left out: the column 1 (no caption) is none of the five fields and is left out", "B|2|y,,,1,"}},
        {"pandas' index before the captions",
         {Row(1, "A", 1, Indexed()), Row(1, "A", 2, {Number("0"), Text("x"), {}, {}, Text("1")})},
         {"A"},
         {"A|0|left out: the column 1 (no caption) is none of the five fields and is left out", "A|2|x,,,1,"}},
        {"no rows at all", {}, {"Adatok"}, {"Adatok|1|" + NoHeader}},
        {"cells that cannot be taken",
         {Row(1, "A", 1, Header()), Row(1, "A", 2, {Text("a"), {}, {}, {CellKind::Boolean, "1", false}}),
          Row(1, "A", 3, {Text("b"), {}, {}, {}, {}, {}, Text("far")}),
          Row(1, "A", 4, {Text("c"), {CellKind::Error, "#DIV/0!", false}})},
         {"A"},
         {"A|2|refused: Telefon holds a boolean (TRUE or FALSE)", "A|3|refused: 7 columns, expected 5: G3 holds 'far'",
          "A|4|refused: cell B4 (Város) holds an error: #DIV/0!"}},
        {"an error cell that names no error",
         {Row(1, "A", 1, Header()), Row(1, "A", 7, {{}, {}, {}, {}, {CellKind::Error, "", false}})},
         {"A"},
         {"A|7|refused: cell E7 (Fizetés) holds an error"}},
    };
    for (const Case &c : cases) {
        SheetSource source(std::make_unique<LaidOutSheets>(c.rows, c.names));
        EXPECT_EQ(Pulled(source), c.pulled) << c.what;
        // Asked after the last row was pulled, the answer must still follow the number of names.
        EXPECT_EQ(source.ManySheets(), c.names.size() > 1) << c.what;
    }
}

// The faulty sheet stands between two good ones, so each case also shows that it costs no rows of
// the sheets around it.
TEST(SheetSource, SaysHowALaterSheetsFirstRowDiffersFromTheHeader)
{
    // Replaces one caption of a good header. Columns count from 0 here, so header(3, ...) changes
    // cell D1.
    const auto header = [](std::size_t column, SheetCell cell) {
        std::vector<SheetCell> cells = Header();
        cells[column] = std::move(cell);
        return cells;
    };
    struct Case {
        std::vector<SheetRow> sheet;
        // Just the reason; the words before it are the same in every case and are added in the
        // comparison.
        std::string said;
    };
    const Case cases[] = {
        {{Row(2, "Adatok 2", 1, header(4, Text("Fizetés ")))}, "Fizetés has a trailing space"},
        {{Row(2, "Adatok 2", 1, header(0, Text("  Név")))}, "Név has a leading space"},
        {{Row(2, "Adatok 2", 1, header(3, Text("Telefonszám")))}, "cell D1 holds 'Telefonszám' where Telefon belongs"},
        {{Row(2, "Adatok 2", 1, header(2, Number("7")))}, "cell C1 holds no text where Utca,hsz,emelet,ajtó belongs"},
        {{Row(2, "Adatok 2", 1, header(1, {}))}, "cell B1 is empty where Város belongs"},
        {{Row(2, "Adatok 2", 2, Header())}, "row 1 is empty"},
        {{Row(2, "Adatok 2", 1, [&] {
              std::vector<SheetCell> cells = Header();
              cells.push_back(Text("Név"));  // a caption twice: which column is the name is not known
              return cells;
          }())},
         "6 columns, expected 5"},
        // A sheet of notes: text in its first column only, a record among them.
        {{Row(2, "Jegyzet", 1, {Text("Hívni hétfőn")}), Row(2, "Jegyzet", 2, {Text("Kiss Anna"), {}, {}, Text("1")})},
         "cell A1 holds 'Hívni hétfőn' where Név belongs"},
    };
    for (const Case &c : cases) {
        // Both neighbours have a row under their header, so the result holds their rows on either
        // side of the one line about the sheet in question.
        std::vector<SheetRow> rows = {Row(1, "Adatok", 1, Header()), Row(1, "Adatok", 2, {Text("A"), {}, {}, Text("1")})};
        rows.insert(rows.end(), c.sheet.begin(), c.sheet.end());
        rows.push_back(Row(3, "Adatok 3", 1, Header()));
        rows.push_back(Row(3, "Adatok 3", 2, {Text("B"), {}, {}, Text("2")}));
        const std::string name = c.sheet.front().SheetName;
        SheetSource source(std::make_unique<LaidOutSheets>(rows, std::vector<std::string>{"Adatok", name, "Adatok 3"}));
        EXPECT_EQ(Pulled(source), (std::vector<std::string>{
                                      "Adatok|2|A,,,1,",
                                      name + "|0|left out: sheet '" + name +
                                          "' left out: its first row is not the header: " + c.said,
                                      "Adatok 3|2|B,,,2,"}))
            << c.said;
    }
}

TEST(SheetSource, TextHiddenUnderAMergedCellIsLeftOutAndSaidSo)
{
    SheetRow merged = Row(1, "A", 6, {Text("Kiss"), Text("Eger"), {}, Text("1")});
    merged.PlaceHidden(2, Text("Fő u. 1"));
    SheetRow onlyHidden = Row(1, "A", 7, {});
    onlyHidden.PlaceHidden(1, Text("Eger"));
    // An empty hidden cell loses nothing, so this row comes through without a word.
    SheetRow emptyUnder = Row(1, "A", 8, {Text("Nagy"), {}, {}, Text("2")});
    emptyUnder.PlaceHidden(2, Text(""));
    SheetSource source(std::make_unique<LaidOutSheets>(
        std::vector<SheetRow>{Row(1, "A", 1, Header()), merged, onlyHidden, emptyUnder}, std::vector<std::string>{"A"}));
    EXPECT_EQ(Pulled(source), (std::vector<std::string>{
                                  "A|6|Kiss,Eger,,1,|changed: cell C6 is hidden under a merged cell; its text is left out",
                                  "A|7|left out: cell B7 is hidden under a merged cell; its text is left out",
                                  "A|8|Nagy,,,2,"}));
}

// With columns asked for, the usual five captions are no longer required, and what the other
// columns hold does not matter. The source does not check that a name or phone is present: a row
// with just a name is handed over as it is.
TEST(SheetSource, ReadsTheColumnsNamedOrByPosition)
{
    struct Case {
        const char *what;
        // With a header a pair reads field=caption, as in "Név=teljes név"; without one it reads
        // position=field, counted from 1, as in "2=Név".
        const char *columns;
        bool noHeader;
        std::vector<SheetRow> rows;
        std::vector<std::string> pulled;
    };
    // Capitals and outer spaces are deliberate: "teljes név" must find " Teljes név " and "Mobil"
    // must find "MOBIL", while the plain five-caption header does not forgive a stray space.
    const std::vector<SheetCell> hr = {Text("Azonosító"), Text("Bér"), Text("MOBIL"), Text(" Teljes név ")};
    const Case cases[] = {
        {"by name, the other columns left out, whatever they hold",
         "Név=teljes név,Telefon=Mobil,Fizetés=bér",
         false,
         {Row(1, "A", 1, hr), Row(1, "A", 2, {{CellKind::Date, "1", false}, Number("5"), Text("1"), Text("Anna")})},
         {"A|2|Anna,,,1,5#"}},
        {"a later sheet without the names is left out with a word",
         "Név=Teljes név",
         false,
         {Row(1, "A", 1, hr), Row(1, "A", 2, {{}, {}, {}, Text("Anna")}), Row(2, "B", 1, Header()),
          Row(2, "B", 2, {Text("x")}), Row(3, "C", 1, {Text("teljes NÉV")}), Row(3, "C", 2, {Text("Béla")})},
         {"A|2|Anna,,,,",
          "B|0|left out: sheet 'B' left out: its first row is not the header: the header has no column 'Teljes név' "
          "(for Név); its columns: 'Név', 'Város', 'Utca,hsz,emelet,ajtó', 'Telefon', 'Fizetés'",
          "C|2|Béla,,,,"}},
        {"a first sheet without a name, before one with them",
         "Név=Név,Telefon=Telefon",
         false,
         {Row(1, "A", 1, hr), Row(2, "B", 1, Header())},
         {"A|0|left out: sheet 'A' left out: its first row is not the header: the header has no column 'Név' (for "
          "Név); its columns: 'Azonosító', 'Bér', 'MOBIL', ' Teljes név '"}},
        {"the only sheet without a name",
         "Név=Név,Telefon=Telefon",
         false,
         {Row(1, "A", 1, hr)},
         {"A|1|refused: the header has no column 'Név' (for Név); its columns: 'Azonosító', 'Bér', 'MOBIL', "
          "' Teljes név '"}},
        {"no header: the five in order, the first sheet only",
         "",
         true,
         {Row(1, "A", 1, {Text("Anna"), {}, {}, Text("1")}), Row(1, "A", 2, {Text("Béla"), {}, {}, Text("2")}),
          Row(2, "B", 1, {Text("Cecil"), {}, {}, Text("3")})},
         {"A|1|Anna,,,1,", "A|2|Béla,,,2,", "B|0|left out: sheet 'B' left out: with --no-header only the first sheet is read"}},
        {"no header, by position",
         "2=Név,4=Telefon",
         true,
         {Row(1, "A", 3, {Text("x"), Text("Anna"), Text("y"), Text("1"), Text("z"), Text("w")})},
         {"A|3|Anna,,,1,"}},
    };
    for (const Case &c : cases) {
        // An empty text means that no columns were asked for, so it is not parsed and the defaults
        // stand.
        ColumnsAsked asked = std::string_view(c.columns).empty() ? ColumnsAsked{} : ParseColumns(c.columns, c.noHeader);
        // Needed for the defaults, which know nothing of the case's flag.
        asked.NoHeader = c.noHeader;
        // The reader names three sheets even where a case has rows for one; later sheets without
        // rows bring no line of their own.
        SheetSource source(std::make_unique<LaidOutSheets>(c.rows, std::vector<std::string>{"A", "B", "C"}), asked);
        EXPECT_EQ(Pulled(source), c.pulled) << c.what;
    }
}

TEST(CsvSource, ReadsTheColumnsNamedOrByPosition)
{
    // Like CsvRows, but with the columns asked for; the rows are pulled before the source and its
    // directory are destroyed.
    const auto rows = [](const std::string &text, const char *columns, bool noHeader) {
        TempDir dir;
        const std::string path = (dir / "rows.csv").string();
        std::ofstream(path, std::ios::binary) << text;
        ColumnsAsked asked = std::string_view(columns).empty() ? ColumnsAsked{} : ParseColumns(columns, noHeader);
        asked.NoHeader = noHeader;
        CsvSource source(path, ',', CsvEncoding::Utf8, 100, asked);
        return Pulled(source);
    };
    // The width expected is that of the file's own header, 3 here and not 5, so "2,Béla" is
    // refused even though it reaches the name.
    EXPECT_EQ(rows("Id,Teljes név,Mobil\r\n1,Anna,06 1\r\n2,Béla\r\n", "Név=TELJES NÉV,Telefon=mobil", false),
              (std::vector<std::string>{"|2|Anna,,,06 1,", "|3|refused: expected 3 fields, found 2"}));
    EXPECT_EQ(rows("Id,Teljes név\r\n", "Telefon=Mobil", false),
              (std::vector<std::string>{"|1|refused: the header has no column 'Mobil' (for Telefon); its columns: "
                                        "'Id', 'Teljes név'"}));
    EXPECT_EQ(rows("", "Név=Név", false),
              (std::vector<std::string>{"|1|refused: the input is empty: it has no header row"}));
    // Without a header or columns, a row must have exactly the five fields in order.
    EXPECT_EQ(rows("Anna,,,1,5\r\nBéla,1\r\n", "", true),
              (std::vector<std::string>{"|1|Anna,,,1,5", "|2|refused: expected 5 fields, found 2"}));
    // By position the highest one asked for sets the least width: 3 for the phone, so two fields
    // are too few. The order of the pairs makes no difference.
    EXPECT_EQ(rows("x,Anna,1\r\ny,Béla\r\n", "3=Telefon,2=Név", true),
              (std::vector<std::string>{"|1|Anna,,,1,", "|2|refused: expected at least 3 fields, found 2"}));
}
