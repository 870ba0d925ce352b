#include "data/workbooks/ods_reader.h"

#include <cstdlib>
#include <optional>
#include <string_view>

#include "data/common/translation.h"
#include "data/workbooks/zip_xml.h"

namespace kovirda::data {
namespace {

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
#undef KOVIRDA_ODF
// LibreOffice marks a formula's error result here; its office:value-type says "string".
constexpr std::string_view CalcValueType =
    "urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0\x01value-type";

// A repeat count: 1 when it is missing, not a number or not positive, as other programs take it.
std::int64_t Count(const char *text)
{
    const std::optional<std::int64_t> count = text ? LeadingNumber(text) : std::nullopt;
    return count && *count > 0 ? *count : 1;
}

// Counts the tables of content.xml, pausing at the second: whether there are several.
class TableCounter : public XmlHandler {
public:
    std::size_t Tables = 0;

    void Start(std::string_view name, const char **) override
    {
        if (name == Table && ++Tables == 2)
            Pause();
    }
    void End(std::string_view) override {}
    void Text(std::string_view) override {}
};

class ContentPart : public XmlHandler {
public:
    ContentPart(const ZipArchive &archive, std::size_t keptBytes) : archive_(archive), keptBytes_(keptBytes) {}

    [[nodiscard]] std::size_t Sheets() const { return row_.Sheet; }
    [[nodiscard]] const std::string &FirstSheetName() const { return firstName_; }
    // The row found last, once for each time it repeats; nullptr when all are taken.
    const SheetRow *Take()
    {
        if (repeatsLeft_ == 0)
            return nullptr;
        row_.Line = row_.Repeated > 1 ? line_ - row_.Repeated : line_ - repeatsLeft_;
        --repeatsLeft_;
        return &row_;
    }


    void Start(std::string_view name, const char **attributes) override
    {
        if (annotation_ > 0 || name == Annotation) {
            annotation_ += 1;  // a comment's paragraphs are not the cell's text
        } else if (name == Table) {
            const char *sheet = Attribute(attributes, TableName);
            row_.Sheet += 1;
            row_.SheetName = sheet ? sheet : "";
            if (row_.Sheet == 1)
                firstName_ = row_.SheetName;
            line_ = 1;
        } else if (name == Row) {
            const char *repeated = Attribute(attributes, RowsRepeated);
            rowRepeat_ = Count(repeated);
            if (rowRepeat_ > MostRows - line_ + 1)
                throw archive_.NotAWorkbook(
                    Format(_("the sheet %s repeats its row %lld %s times, past the %lld rows a sheet may have"),
                           Quoted(row_.SheetName), line_, Quoted(repeated ? repeated : "1"), MostRows));
            row_.Clear(line_);
            column_ = 0;
        } else if (name == Cell || name == CoveredCell) {
            StartCell(attributes);
            covered_ = name == CoveredCell;
        } else if (inCell_ && name == Paragraph) {
            if (paragraphs_++ > 0)
                Add("\n");
            inParagraph_ = true;
        } else if (inParagraph_ && name == Spaces) {
            // No more than the cell has room for, and one past it to mark the cut.
            const std::size_t room = Kept() - std::min(Kept(), cell_.Text.size()) + 1;
            Add(std::string(static_cast<std::size_t>(std::min<std::int64_t>(
                                Count(Attribute(attributes, SpaceCount)), static_cast<std::int64_t>(room))), ' '));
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
            // Empty rows cost nothing however often they repeat.
            line_ += rowRepeat_;
            if (row_.Found() && row_.Sheet > 0) {  // a row before any table belongs to no sheet
                // A row repeated more often than records are is handed over once, with its count.
                row_.Repeated = rowRepeat_ > MostRepeatedRows ? rowRepeat_ : 1;
                repeatsLeft_ = rowRepeat_ > MostRepeatedRows ? 1 : rowRepeat_;
                Pause();
            }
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
        if (!fromAttribute_)
            cell_.Append(text, Kept());
    }

    // What a cell keeps of its text: nothing past the fifth column, where a value only widens
    // the row.
    [[nodiscard]] std::size_t Kept() const { return column_ < std::ssize(row_.Cells) ? keptBytes_ : 0; }

    void StartCell(const char **attributes)
    {
        inCell_ = true;
        paragraphs_ = 0;
        fromAttribute_ = false;
        const char *repeated = Attribute(attributes, ColumnsRepeated);
        cellRepeat_ = Count(repeated);
        if (cellRepeat_ > MostColumns - column_)
            throw archive_.NotAWorkbook(
                Format(_("the sheet %s repeats its cell %s %s times, past the %lld columns a sheet may have"),
                       Quoted(row_.SheetName), CellName(column_, line_), Quoted(repeated ? repeated : "1"),
                       MostColumns));
        cell_ = SheetCell{};
        formula_ = Attribute(attributes, Formula) != nullptr;
        const char *type = Attribute(attributes, ValueType);
        const char *calcType = Attribute(attributes, CalcValueType);
        const std::string_view kind = type ? type : "";
        if (calcType && std::string_view(calcType) == "error") {
            cell_.Kind = CellKind::Error;
        } else if (kind == "float" || kind == "percentage" || kind == "currency") {
            cell_.Kind = CellKind::Number;
            const char *value = Attribute(attributes, Value);
            cell_.Text = value ? value : "0";
            fromAttribute_ = true;
        } else if (kind == "date" || kind == "time") {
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
                cell_.Append(value, Kept());
                fromAttribute_ = true;
            }
        } else if (Attribute(attributes, Formula)) {
            cell_.Kind = CellKind::Uncomputed;
        }
    }

    void EndCell()
    {
        inCell_ = inParagraph_ = false;
        // Some programs save a formula's error as its text result, or as the text alone.
        if ((cell_.Kind == CellKind::Text || cell_.Kind == CellKind::Uncomputed) && formula_ &&
            IsErrorName(cell_.Text))
            cell_.Kind = CellKind::Error;
        // Empty cells cost nothing however often they repeat (LibreOffice fills a row's end
        // with them).
        if (cell_.Kind == CellKind::Empty) {
            column_ += cellRepeat_;
            return;
        }
        // Copies where the import looks, the last one for the row's width: not one per repetition.
        const auto place = [&](std::int64_t column, SheetCell &&cell) {
            if (covered_)
                row_.PlaceHidden(static_cast<std::size_t>(column), cell);
            else
                row_.Place(static_cast<std::size_t>(column), std::move(cell));
        };
        const std::int64_t last = column_ + cellRepeat_ - 1;
        for (; column_ < std::min<std::int64_t>(last, std::ssize(row_.Cells)); ++column_)
            place(column_, SheetCell(cell_));
        place(last, std::move(cell_));
        column_ = last + 1;
    }

    const ZipArchive &archive_;
    std::size_t keptBytes_;
    std::string firstName_;
    SheetRow row_;
    SheetCell cell_;
    // Checked against MostRows and MostColumns as each row and cell begins.
    std::int64_t line_ = 1, rowRepeat_ = 1, cellRepeat_ = 1, column_ = 0, repeatsLeft_ = 0;
    int annotation_ = 0, paragraphs_ = 0;
    bool inCell_ = false, inParagraph_ = false, fromAttribute_ = false, formula_ = false, covered_ = false;
};

class OdsReader : public SheetReader {
public:
    OdsReader(const std::string &path, std::size_t keptBytes) : archive_(path, ".ods"), content_(archive_, keptBytes)
    {
        // Encrypted parts are listed with how to decrypt them; content.xml is then no XML.
        if (archive_.Has("META-INF/manifest.xml") && archive_.Mentions("META-INF/manifest.xml", "encryption-data"))
            throw archive_.PasswordProtected();
        if (!archive_.Has("content.xml"))
            throw archive_.NotAWorkbook(_("it holds no content.xml"));
        stream_ = archive_.Stream("content.xml", content_);
    }

    const SheetRow *Next() override
    {
        for (;;) {
            if (const SheetRow *row = content_.Take())
                return row;
            if (!stream_->Resume()) {
                if (content_.Sheets() == 0)
                    throw archive_.NotAWorkbook(_("it holds no worksheet"));
                return nullptr;
            }
        }
    }

    // meta.xml states a count of tables too, but one that another program may have left out of
    // date: content.xml is counted, as far as a second table.
    bool ManySheets() override
    {
        if (content_.Sheets() < 2 && !many_) {
            TableCounter counter;
            const std::unique_ptr<XmlStream> counting = archive_.Stream("content.xml", counter);
            while (counter.Tables < 2 && counting->Resume()) {
            }
            many_ = counter.Tables >= 2;
        }
        return content_.Sheets() >= 2 || *many_;
    }

    std::string FirstSheetName() const override { return content_.FirstSheetName(); }

private:
    ZipArchive archive_;
    ContentPart content_;
    std::unique_ptr<XmlStream> stream_;
    std::optional<bool> many_;
};

}  // namespace

std::unique_ptr<SheetReader> OpenOds(const std::string &path, std::size_t keptBytes)
{
    return std::make_unique<OdsReader>(path, keptBytes);
}

}  // namespace kovirda::data
