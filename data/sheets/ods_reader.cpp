/*
 * Streams the tables of an OpenDocument spreadsheet to a sink, one StartSheet per table and one
 * Row call per row that holds something. The number of tables is found first, because every
 * StartSheet call passes it on; content.xml may therefore be parsed twice. During the second pass,
 * element starts set up the current row and cell, text events fill the cell, and element ends
 * place the cell in the row and send the row out. Repeat counts are expanded on the way, so the
 * sink sees plain rows with their real line numbers.
 */
#include "data/sheets/ods_reader.h"

#include <cstdlib>
#include <string_view>

#include "data/common/translation.h"
#include "data/sheets/zip_xml.h"

namespace kovirda::data {
namespace {

// An element or attribute name is its namespace, the byte 1, then the local name. The byte closes
// its own string literal, so a local name such as "c" cannot be read as one more hex digit of the
// escape.
#define KOVIRDA_ODF(prefix) "urn:oasis:names:tc:opendocument:xmlns:" prefix ":1.0\x01"
constexpr std::string_view Table = KOVIRDA_ODF("table") "table";
constexpr std::string_view TableName = KOVIRDA_ODF("table") "name";
constexpr std::string_view Row = KOVIRDA_ODF("table") "table-row";
constexpr std::string_view RowsRepeated = KOVIRDA_ODF("table") "number-rows-repeated";
constexpr std::string_view Cell = KOVIRDA_ODF("table") "table-cell";
constexpr std::string_view CoveredCell = KOVIRDA_ODF("table") "covered-table-cell";
constexpr std::string_view ColumnsRepeated = KOVIRDA_ODF("table") "number-columns-repeated";
constexpr std::string_view Formula = KOVIRDA_ODF("table") "formula";
constexpr std::string_view ValueType = KOVIRDA_ODF("office") "value-type";
constexpr std::string_view Value = KOVIRDA_ODF("office") "value";
constexpr std::string_view BooleanValue = KOVIRDA_ODF("office") "boolean-value";
constexpr std::string_view StringValue = KOVIRDA_ODF("office") "string-value";
constexpr std::string_view Annotation = KOVIRDA_ODF("office") "annotation";
constexpr std::string_view Paragraph = KOVIRDA_ODF("text") "p";
constexpr std::string_view Spaces = KOVIRDA_ODF("text") "s";
constexpr std::string_view SpaceCount = KOVIRDA_ODF("text") "c";
constexpr std::string_view Tab = KOVIRDA_ODF("text") "tab";
constexpr std::string_view LineBreak = KOVIRDA_ODF("text") "line-break";
constexpr std::string_view TableCount = KOVIRDA_ODF("meta") "table-count";
#undef KOVIRDA_ODF
// LibreOffice marks a formula's error result here; its office:value-type says "string".
constexpr std::string_view CalcValueType =
    "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\x01value-type";

// Reads a repeat count. A missing attribute, zero, a negative number or text that is not a number
// all give 1, so a row or cell is never dropped for a bad count.
std::int64_t Count(const char *text)
{
    const long long count = text ? std::atoll(text) : 1;
    return count > 0 ? count : 1;
}

// meta.xml's count of tables, or a count of the tables in content.xml where it gives none.
class TableCounter : public XmlHandler {
public:
    std::size_t Tables = 0;
    // Chooses the source: true counts table elements as they start, false takes the figure from
    // the document statistics. ReadOds switches it between two parses with the same counter.
    bool Counting;

    explicit TableCounter(bool counting) : Counting(counting) {}
    void Start(std::string_view name, const char **attributes) override
    {
        if (Counting && name == Table)
            ++Tables;
        else if (!Counting && LocalName(name) == "document-statistic") {
            if (const char *tables = Attribute(attributes, TableCount))
                Tables = static_cast<std::size_t>(std::atoll(tables));
        }
    }
    void End(std::string_view) override {}
    void Text(std::string_view) override {}
};

class ContentPart : public XmlHandler {
public:
    ContentPart(SheetRowSink &sink, std::size_t sheets, std::size_t keptBytes)
        : sink_(sink), sheets_(sheets), keptBytes_(keptBytes)
    {
    }

    void Start(std::string_view name, const char **attributes) override
    {
        // Counts depth: inside an annotation every start adds one and every end takes one away, so
        // it is back at zero exactly when the annotation closes, however deeply its content nests.
        if (annotation_ > 0 || name == Annotation) {
            annotation_ += 1;  // a comment's paragraphs are not the cell's text
        } else if (name == Table) {
            const char *sheet = Attribute(attributes, TableName);
            sink_.StartSheet(sheet ? sheet : "", sheets_);
            line_ = 1;
        } else if (name == Row) {
            rowRepeat_ = Count(Attribute(attributes, RowsRepeated));
            row_.Clear(line_);
            column_ = 0;
        } else if (name == Cell || name == CoveredCell) {
            StartCell(attributes);
        } else if (inCell_ && name == Paragraph) {
            // The break goes before every paragraph but the first, so two paragraphs "a" and "b"
            // give "a\nb" with no break at the end.
            if (paragraphs_++ > 0)
                Add("\n");
            inParagraph_ = true;
        } else if (inParagraph_ && name == Spaces) {
            // The cap of 100000 keeps one element with a huge count from allocating an enormous
            // string.
            Add(std::string(static_cast<std::size_t>(std::min<std::int64_t>(
                                Count(Attribute(attributes, SpaceCount)), 100000)), ' '));
        } else if (inParagraph_ && name == Tab) {
            Add("\t");
        } else if (inParagraph_ && name == LineBreak) {
            Add("\n");
        }
    }

    void End(std::string_view name) override
    {
        if (annotation_ > 0) {
            annotation_ -= 1;
        } else if (name == Paragraph) {
            inParagraph_ = false;
        } else if (name == Cell || name == CoveredCell) {
            EndCell();
        } else if (name == Row) {
            for (std::int64_t i = 0; i < rowRepeat_; ++i) {
                if (row_.Width == 0)
                    break;
                row_.Line = line_ + i;
                sink_.Row(row_);
            }
            line_ += rowRepeat_;
        }
    }

    void Text(std::string_view text) override
    {
        if (inParagraph_ && annotation_ == 0)
            Add(text);
    }

private:
    void Add(std::string_view text)
    {
        // Once the value came from an attribute, the paragraphs hold only the formatted form of
        // it, and adding them would give the value twice.
        if (!fromAttribute_)
            cell_.Append(text, keptBytes_);
    }

    void StartCell(const char **attributes)
    {
        inCell_ = true;
        paragraphs_ = 0;
        fromAttribute_ = false;
        cellRepeat_ = Count(Attribute(attributes, ColumnsRepeated));
        cell_ = SheetCell{};
        const char *type = Attribute(attributes, ValueType);
        const char *calcType = Attribute(attributes, CalcValueType);
        const std::string_view kind = type ? type : "";
        // The error mark is tested before the ordinary type, or an error would pass as a text. Its
        // paragraphs then supply the error's wording.
        if (calcType && std::string_view(calcType) == "error") {
            cell_.Kind = CellKind::Error;
        } else if (kind == "float" || kind == "percentage" || kind == "currency") {
            cell_.Kind = CellKind::Number;
            const char *value = Attribute(attributes, Value);
            // The attribute holds the number without display rounding or a currency sign; a
            // numeric cell lacking it counts as 0.
            cell_.Text = value ? value : "0";
            fromAttribute_ = true;
        } else if (kind == "date" || kind == "time") {
            // No attribute is read here, so a date or time keeps the text of its paragraphs.
            cell_.Kind = CellKind::Date;
        } else if (kind == "boolean") {
            cell_.Kind = CellKind::Boolean;
            const char *value = Attribute(attributes, BooleanValue);
            cell_.Text = value ? value : "";
            fromAttribute_ = true;
        } else if (kind == "string") {
            cell_.Kind = CellKind::Text;
            // A formula's text result may be given whole here rather than in paragraphs.
            if (const char *value = Attribute(attributes, StringValue)) {
                cell_.Append(value, keptBytes_);
                fromAttribute_ = true;
            }
        } else if (Attribute(attributes, Formula)) {
            // A formula without a value type has no stored result. A cell with neither keeps the
            // kind a fresh SheetCell has.
            cell_.Kind = CellKind::Uncomputed;
        }
    }

    void EndCell()
    {
        inCell_ = inParagraph_ = false;
        // Empty cells only move the column on and are not placed, so a long empty run at the end
        // of a row costs nothing and does not fill it.
        if (cell_.Kind == CellKind::Empty) {
            column_ += cellRepeat_;
            return;
        }
        // A cell at column 2 repeated 3 times fills columns 2, 3 and 4 and leaves column_ at 5.
        // Nothing is placed past column index 16384, which bounds the row whatever the repeat
        // count says. Each place gets its own copy of the cell.
        for (std::int64_t i = 0; i < cellRepeat_ && column_ <= 16384; ++i)
            row_.Place(static_cast<std::size_t>(column_++), SheetCell(cell_));
    }

    SheetRowSink &sink_;
    std::size_t sheets_, keptBytes_;
    SheetRow row_;
    SheetCell cell_;
    std::int64_t line_ = 1, rowRepeat_ = 1, cellRepeat_ = 1, column_ = 0;
    int annotation_ = 0, paragraphs_ = 0;
    bool inCell_ = false, inParagraph_ = false, fromAttribute_ = false;
};

}  // namespace

void ReadOds(const std::string &path, SheetRowSink &sink, std::size_t keptBytes)
{
    ZipArchive archive(path, ".ods");
    if (!archive.Has("content.xml"))
        throw archive.NotAWorkbook(_("it holds no content.xml"));
    TableCounter counter(false);
    if (archive.Has("meta.xml"))
        archive.Parse("meta.xml", counter);
    // Covers both a workbook without meta.xml and one whose statistics give no count or zero.
    if (counter.Tables == 0) {
        counter.Counting = true;
        archive.Parse("content.xml", counter);
    }
    if (counter.Tables == 0)
        throw archive.NotAWorkbook(_("it holds no worksheet"));
    ContentPart content(sink, counter.Tables, keptBytes);
    archive.Parse("content.xml", content);
}

}  // namespace kovirda::data
