#include "data/workbooks/xlsx_reader.h"

#include <cstdlib>
#include <algorithm>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "data/common/column_map.h"
#include "data/common/translation.h"
#include "data/workbooks/filled_cells.h"
#include "data/workbooks/zip_xml.h"
#include "rules/error_text.h"
#include "rules/utf8.h"

namespace kovirda::data {
namespace {

// Bounds on what the small parts may list: far past any real workbook, and each entry kept small.
constexpr std::size_t MostRelationships = 65'536;
constexpr std::size_t MostSheets = 10'000;  // as many as LibreOffice Calc allows
// The shared strings are held whole: their count and bytes bounded so that any workbook is read
// within 64 MiB.
constexpr std::size_t MostSharedStrings = std::size_t{1} << 22;
constexpr std::size_t MostSharedBytes = std::size_t{32} << 20;
// "_xHHHH_" takes 7 bytes for one character: so much of an item's escaped text is enough to fill
// a field once unescaped.
constexpr std::size_t EscapedPerByte = 7;

// Unescapes "_xHHHH_" in `text` from its start up to `limit` into `out`; an escape that begins
// before `limit` may reach 7 bytes past it. Returns where it stopped.
std::size_t Unescape(std::string_view text, std::size_t limit, std::string &out)
{
    std::size_t i = 0;
    for (; i < limit; ++i) {
        if (text[i] == '_' && i + 6 < text.size() && text[i + 1] == 'x' && text[i + 6] == '_') {
            char *end = nullptr;
            const std::string hex(text.substr(i + 2, 4));
            const unsigned long c = std::strtoul(hex.c_str(), &end, 16);
            if (end == hex.c_str() + 4 && hex.find_first_of("+- ") == std::string::npos) {
                const Utf8Char utf8 = EncodeUtf8(static_cast<char32_t>(c));  // four hex digits: the BMP
                out.append(utf8.Bytes.data(), utf8.Size);
                i += 6;
                continue;
            }
        }
        out += text[i];
    }
    return i;
}

// An .xlsx text as it arrives in pieces, unescaped as it comes: the field's room is measured
// in the characters the user sees, and a text past it is cut however it was written.
class EscapedText {
public:
    void Clear()
    {
        cell_ = SheetCell{CellKind::Text, {}, false};
        pending_.clear();
    }
    void Append(std::string_view more, std::size_t keptBytes)
    {
        if (cell_.Cut)
            return;
        if (pending_.empty() && more.find('_') == std::string_view::npos) {
            cell_.Append(more, keptBytes);  // most texts: nothing escaped
            return;
        }
        pending_ += more;
        // A position is decided once the 7 bytes an escape takes are there.
        if (pending_.size() < 7)
            return;
        unescaped_.clear();
        const std::size_t reached = Unescape(pending_, pending_.size() - 6, unescaped_);
        pending_.erase(0, reached);
        cell_.Append(unescaped_, keptBytes);
    }
    // The whole text, once it has ended.
    SheetCell Finish(std::size_t keptBytes)
    {
        unescaped_.clear();
        Unescape(pending_, pending_.size(), unescaped_);
        pending_.clear();
        if (!cell_.Cut)
            cell_.Append(unescaped_, keptBytes);
        return std::move(cell_);
    }

private:
    SheetCell cell_{CellKind::Text, {}, false};
    std::string pending_, unescaped_;
};

std::string FolderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A relationship's target as a path in the archive.
std::string Resolved(const std::string &folder, std::string target)
{
    if (target.starts_with("/"))
        return target.substr(1);
    std::string base = folder;
    while (target.starts_with("../")) {
        target.erase(0, 3);
        const std::size_t slash = base.rfind('/', base.size() >= 2 ? base.size() - 2 : 0);
        base = slash == std::string::npos ? "" : base.substr(0, slash + 1);
    }
    return base + target;
}

struct Relationship {
    std::string Type, Target;
};

class RelationshipsPart : public XmlHandler {
public:
    explicit RelationshipsPart(const ZipArchive &archive) : archive_(archive) {}

    std::map<std::string, Relationship> ById;

    void Start(std::string_view name, const char **attributes) override
    {
        if (LocalName(name) != "Relationship")
            return;
        const char *id = LocalAttribute(attributes, "Id");
        const char *type = LocalAttribute(attributes, "Type");
        const char *target = LocalAttribute(attributes, "Target");
        if (id && type && target) {
            if (ById.size() == MostRelationships)
                throw archive_.NotAWorkbook(Format(_("it lists more than %s relationships of one part"),
                                                   WithThousands(MostRelationships)));
            ById.try_emplace(id, Relationship{type, target});
        }
    }
    void End(std::string_view) override {}
    void Text(std::string_view) override {}

    // The target of the first relationship whose type ends in `type` ("/styles").
    [[nodiscard]] std::string TargetOfType(std::string_view type) const
    {
        for (const auto &[id, relationship] : ById) {
            if (std::string_view(relationship.Type).ends_with(type))
                return relationship.Target;
        }
        return {};
    }

private:
    const ZipArchive &archive_;
};

struct SheetEntry {
    std::string Name, RelationshipId;
};

class WorkbookPart : public XmlHandler {
public:
    explicit WorkbookPart(const ZipArchive &archive) : archive_(archive) {}

    std::vector<SheetEntry> Sheets;

    void Start(std::string_view name, const char **attributes) override
    {
        if (LocalName(name) != "sheet")
            return;
        const char *sheet = LocalAttribute(attributes, "name");
        const char *id = LocalAttribute(attributes, "id");  // r:id
        if (!sheet || !id || !ids_.insert(id).second)
            return;  // a sheet listed again is the same sheet, read once
        if (Sheets.size() == MostSheets)
            throw archive_.NotAWorkbook(Format(_("it lists more than %s worksheets"), WithThousands(MostSheets)));
        Sheets.push_back({sheet, id});
    }
    void End(std::string_view) override {}
    void Text(std::string_view) override {}

private:
    const ZipArchive &archive_;
    std::set<std::string> ids_;
};

// Texts of <si> items, or of one inline <is>: the <t> runs, leaving out phonetic guides (<rPh>).
class TextCollector {
public:
    void Start(std::string_view local)
    {
        if (local == "rPh")
            ++phonetic_;
        else if (local == "t" && phonetic_ == 0)
            inText_ = true;
    }
    void End(std::string_view local)
    {
        if (local == "rPh")
            --phonetic_;
        else if (local == "t")
            inText_ = false;
    }
    [[nodiscard]] bool Collecting() const { return inText_; }

private:
    int phonetic_ = 0;
    bool inText_ = false;
};

// The items held in one buffer, each only as far as a field can use, with a mark where one was
// longer.
class SharedStringsPart : public XmlHandler {
public:
    SharedStringsPart(const ZipArchive &archive, std::size_t keptBytes) : archive_(archive), keptBytes_(keptBytes) {}

    // Names the part in the errors of the parse that follows, and reserves the room its stated
    // size may need (an item takes 5 bytes at least: "<si/>"), so that no growth copies the
    // whole table.
    void Reading(std::string entry)
    {
        const std::uint64_t size = archive_.StatedSize(entry);
        texts_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size, MostSharedBytes)));
        ends_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size / 5, MostSharedStrings)));
        entry_ = std::move(entry);
    }

    void Start(std::string_view name, const char **) override
    {
        const std::string_view local = LocalName(name);
        if (local == "si") {
            item_ = SheetCell{};
            inItem_ = true;
        }
        collector_.Start(local);
    }
    void End(std::string_view name) override
    {
        const std::string_view local = LocalName(name);
        collector_.End(local);
        if (local != "si")
            return;
        inItem_ = false;
        if (ends_.size() == MostSharedStrings)
            throw archive_.NotAWorkbook(Format(_("%s holds more than %s shared strings"), Visible(entry_),
                                               WithThousands(MostSharedStrings)));
        SheetCell kept;
        kept.Append(XlsxUnescaped(item_.Text), keptBytes_);
        if (texts_.size() + kept.Text.size() > MostSharedBytes)
            throw archive_.NotAWorkbook(Format(_("%s holds more than %s bytes of shared strings"), Visible(entry_),
                                               WithThousands(MostSharedBytes)));
        texts_ += kept.Text;
        ends_.push_back(static_cast<std::uint32_t>(texts_.size()) | (kept.Cut || item_.Cut ? CutMark : 0));
    }
    void Text(std::string_view text) override
    {
        if (inItem_ && collector_.Collecting())
            item_.Append(text, keptBytes_ * EscapedPerByte);
    }

    [[nodiscard]] std::size_t Count() const { return ends_.size(); }
    [[nodiscard]] std::string_view Item(std::size_t i) const
    {
        const std::size_t start = i == 0 ? 0 : ends_[i - 1] & ~CutMark;
        return std::string_view(texts_).substr(start, (ends_[i] & ~CutMark) - start);
    }
    // Whether item `i` was longer than what is kept of it.
    [[nodiscard]] bool Cut(std::size_t i) const { return (ends_[i] & CutMark) != 0; }

private:
    static constexpr std::uint32_t CutMark = std::uint32_t{1} << 31;

    const ZipArchive &archive_;
    std::size_t keptBytes_;
    std::string entry_;
    std::string texts_;                // every item kept, one after another
    std::vector<std::uint32_t> ends_;  // where each ends in texts_, with CutMark when it was cut
    TextCollector collector_;
    SheetCell item_;  // its escaped text, bounded
    bool inItem_ = false;
};

// Whether a number format shows a date or a time: the built-in ones that do, and a format code
// with a day, month, year, hour or second in it outside quotes, brackets and escapes.
bool IsDateFormat(int id, const std::string &code)
{
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
        (id >= 50 && id <= 58))
        return true;
    bool quoted = false, bracketed = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            quoted = c != '"';
        } else if (bracketed) {
            bracketed = c != ']';
        } else if (c == '"') {
            quoted = true;
        } else if (c == '[') {
            bracketed = true;
        } else if (c == '\\' || c == '_' || c == '*') {
            ++i;
        } else if (std::string_view("dDmMyYhHsS").find(c) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

class StylesPart : public XmlHandler {
public:
    std::vector<bool> DateStyle;  // by the cell's style index

    void Start(std::string_view name, const char **attributes) override
    {
        const std::string_view local = LocalName(name);
        if (local == "numFmt") {
            const char *id = LocalAttribute(attributes, "numFmtId");
            const char *code = LocalAttribute(attributes, "formatCode");
            if (id && code)
                dates_[FormatId(id)] = IsDateFormat(FormatId(id), code);
        } else if (local == "cellXfs") {
            inCellFormats_ = true;
        } else if (local == "xf" && inCellFormats_) {
            const char *id = LocalAttribute(attributes, "numFmtId");
            const int format = id ? FormatId(id) : 0;
            const auto code = dates_.find(format);
            DateStyle.push_back(code == dates_.end() ? IsDateFormat(format, {}) : code->second);
        }
    }
    void End(std::string_view name) override
    {
        if (LocalName(name) == "cellXfs")
            inCellFormats_ = false;
    }
    void Text(std::string_view) override {}

private:
    // A number format's id; one no format has (-1) when it is no number or out of range.
    static int FormatId(const char *text)
    {
        const std::optional<std::int64_t> id = LeadingNumber(text);
        return id && *id >= 0 && *id <= 0xFFFF ? static_cast<int>(*id) : -1;
    }

    std::map<int, bool> dates_;  // whether each format code shows a date: the codes need not be kept
    bool inCellFormats_ = false;
};

// "B7" → 1: the column of a cell reference, counted from 0; -1 without letters. Columns past
// MostColumns all read as MostColumns.
std::int64_t ColumnOf(const char *reference)
{
    std::int64_t column = 0;
    bool any = false;
    for (; *reference >= 'A' && *reference <= 'Z'; ++reference) {
        column = std::min(column * 26 + (*reference - 'A' + 1), MostColumns + 1);
        any = true;
    }
    return any ? column - 1 : -1;
}

// The merged areas of a worksheet that cover a cell of the columns read, in the order of their
// first rows, as its <mergeCell> elements are met.
class MergedAreas {
public:
    MergedAreas(const ZipArchive &archive, const std::string &sheet) : archive_(archive), sheet_(sheet) {}

    std::vector<MergedArea> Areas;

    void Start(std::string_view local, const char **attributes)
    {
        if (local != "mergeCell")
            return;
        const char *ref = LocalAttribute(attributes, "ref");
        const std::string_view range = ref ? ref : "";
        const std::size_t colon = range.find(':');
        if (colon == std::string_view::npos)
            return;
        const std::string first(range.substr(0, colon)), last(range.substr(colon + 1));
        const MergedArea area{LineOf(first), LineOf(last), ColumnOf(first.c_str()), ColumnOf(last.c_str())};
        if (area.Top < 1 || area.Left < 0 || area.Bottom < area.Top || area.Right < area.Left ||
            area.Left >= static_cast<std::int64_t>(ReadColumns) || (area.Right == area.Left && area.Bottom == area.Top))
            return;  // nothing of it is hidden in the columns read
        if (Areas.size() == MostAreas)
            throw archive_.NotAWorkbook(
                Format(_("the sheet %s has more than %s merged areas in the columns read"), Quoted(sheet_),
                       WithThousands(MostAreas)));
        Areas.push_back(area);
    }
    void End(std::string_view local)
    {
        if (local == "mergeCells")
            std::stable_sort(Areas.begin(), Areas.end(),
                             [](const MergedArea &a, const MergedArea &b) { return a.Top < b.Top; });
    }

private:
    // Far more than a sheet of records has, and little memory.
    static constexpr std::size_t MostAreas = 100'000;

    static std::int64_t LineOf(const std::string &reference)
    {
        const std::size_t digit = reference.find_first_of("0123456789");
        const std::optional<std::int64_t> line =
            digit == std::string::npos ? std::nullopt : WholeNumber(reference.c_str() + digit);
        return line ? *line : -1;
    }

    const ZipArchive &archive_;
    const std::string &sheet_;
};

// A worksheet's merged areas alone, to know them before its rows.
class MergedAreasPart : public XmlHandler {
public:
    MergedAreasPart(const ZipArchive &archive, const std::string &sheet) : merged_(archive, sheet) {}

    [[nodiscard]] std::vector<MergedArea> Areas() && { return std::move(merged_.Areas); }

    void Start(std::string_view name, const char **attributes) override { merged_.Start(LocalName(name), attributes); }
    void End(std::string_view name) override { merged_.End(LocalName(name)); }
    void Text(std::string_view) override {}

private:
    MergedAreas merged_;
};

// A worksheet's rows, with the cells that `merged` areas hide marked hidden; when it is told to
// find them, the sheet's own merged areas too, as MergedAreasPart does, for after its rows.
class WorksheetPart : public XmlHandler {
public:
    WorksheetPart(const SharedStringsPart &strings, const StylesPart &styles, std::size_t keptBytes,
                  const ZipArchive &archive, std::size_t sheet, const std::string &name,
                  std::vector<MergedArea> merged, bool findAreas)
        : strings_(strings), styles_(styles), keptBytes_(keptBytes), archive_(archive), findAreas_(findAreas),
          found_(archive, row_.SheetName), merged_(std::move(merged))
    {
        row_.Sheet = sheet;
        row_.SheetName = name;
    }

    // The row found last.
    [[nodiscard]] const SheetRow &Row() const { return row_; }
    // The merged areas found, once the part is read.
    [[nodiscard]] std::vector<MergedArea> FoundAreas() && { return std::move(found_.Areas); }

    void Start(std::string_view name, const char **attributes) override
    {
        const std::string_view local = LocalName(name);
        if (findAreas_)
            found_.Start(local, attributes);
        if (local == "row") {
            const char *number = LocalAttribute(attributes, "r");
            const std::optional<std::int64_t> line = number ? LeadingNumber(number) : line_ + 1;
            if (!line || *line < 1 || *line > MostRows)
                throw archive_.NotAWorkbook(
                    Format(_("the sheet %s has a row numbered %s, outside the rows 1 to %lld a sheet may have"),
                           Quoted(row_.SheetName), Quoted(number ? number : std::to_string(*line)), MostRows));
            line_ = *line;
            row_.Clear(line_);
            column_ = -1;
            FindMergedAreas();
        } else if (local == "c") {
            const char *reference = LocalAttribute(attributes, "r");
            const std::int64_t column = reference ? ColumnOf(reference) : -1;
            column_ = column >= 0 ? column : column_ + 1;
            if (column_ >= MostColumns)
                throw archive_.NotAWorkbook(
                    Format(_("the sheet %s has a cell %s, outside the columns A to XFD a sheet may have"),
                           Quoted(row_.SheetName), Quoted(reference ? reference : CellName(column_, line_))));
            const char *type = LocalAttribute(attributes, "t");
            type_ = type ? type : "n";
            const char *style = LocalAttribute(attributes, "s");
            const std::optional<std::int64_t> index = style ? LeadingNumber(style) : std::nullopt;
            style_ = index && *index > 0 ? static_cast<std::size_t>(*index) : 0;  // an unknown style: none
            value_ = SheetCell{};
            inline_.Clear();
            text_.Clear();
            hasValue_ = hasFormula_ = false;
        } else if (local == "v") {
            inValue_ = hasValue_ = true;
        } else if (local == "f") {
            hasFormula_ = true;
        } else if (local == "is") {
            inInline_ = true;
        }
        if (inInline_)
            collector_.Start(local);
    }

    void End(std::string_view name) override
    {
        const std::string_view local = LocalName(name);
        if (findAreas_)
            found_.End(local);
        if (inInline_)
            collector_.End(local);
        if (local == "v") {
            inValue_ = false;
        } else if (local == "is") {
            inInline_ = false;
        } else if (local == "c") {
            if (Covered())
                row_.PlaceHidden(static_cast<std::size_t>(column_), Cell());
            else
                row_.Place(static_cast<std::size_t>(column_), Cell());
        } else if (local == "row") {
            if (row_.Found())
                Pause();
        }
    }

    void Text(std::string_view text) override
    {
        if (inValue_ && type_ == "str")
            text_.Append(text, keptBytes_);
        else if (inValue_)
            value_.Append(text, keptBytes_);
        else if (inInline_ && collector_.Collecting())
            inline_.Append(text, keptBytes_);
    }

private:
    // What a cell keeps of its text: nothing past the fifth column, where a value only widens
    // the row, so that many cells naming one long shared string cost nothing each.
    [[nodiscard]] std::size_t Kept() const { return column_ < std::ssize(row_.Cells) ? keptBytes_ : 0; }

    // The merged areas over the row begun, as the rows go down the sheet. Areas cannot overlap,
    // so no more than one a column covers a row's columns read; a file that says otherwise loses
    // the rest.
    void FindMergedAreas()
    {
        std::erase_if(over_, [&](const MergedArea &area) { return area.Bottom < line_; });
        for (; nextArea_ < merged_.size() && merged_[nextArea_].Top <= line_; ++nextArea_) {
            if (merged_[nextArea_].Bottom >= line_ && over_.size() < ReadColumns)
                over_.push_back(merged_[nextArea_]);
        }
    }

    // Whether the cell begun is hidden under a merged area: inside one, and not its first cell.
    [[nodiscard]] bool Covered() const
    {
        for (const MergedArea &area : over_) {
            if (column_ >= area.Left && column_ <= area.Right && (column_ != area.Left || line_ != area.Top))
                return true;
        }
        return false;
    }

    SheetCell Cell()
    {
        if (type_ == "inlineStr")
            return inline_.Finish(Kept());
        if (type_ == "str" && hasValue_) {
            SheetCell cell = text_.Finish(Kept());
            if (!cell.Text.empty() || cell.Cut || !hasFormula_)
                return cell;
        }
        if (!hasValue_ || value_.Text.empty())  // <v/> is no value either
            return {hasFormula_ ? CellKind::Uncomputed : CellKind::Empty, {}, false};
        if (type_ == "s") {
            const std::optional<std::int64_t> index = WholeNumber(value_.Text.c_str());
            if (!index)
                throw archive_.NotAWorkbook(Format(_("the sheet %s has a cell %s whose shared string number %s "
                                                     "is not a whole number"),
                                                   Quoted(row_.SheetName), CellName(column_, line_),
                                                   Quoted(value_.Text)));
            if (!index || *index < 0 || static_cast<std::uint64_t>(*index) >= strings_.Count())
                throw archive_.NotAWorkbook(Format(_("the sheet %s has a cell %s that refers to shared string %s, "
                                                     "which is not there"),
                                                   Quoted(row_.SheetName), CellName(column_, line_),
                                                   Quoted(value_.Text)));
            SheetCell cell{CellKind::Text, {}, false};
            cell.Append(strings_.Item(static_cast<std::size_t>(*index)), Kept());
            cell.Cut = cell.Cut || strings_.Cut(static_cast<std::size_t>(*index));
            return cell;
        }
        if (type_ == "b")
            return {CellKind::Boolean, value_.Text, false};
        if (type_ == "e")
            return {CellKind::Error, value_.Text, false};
        if (type_ == "d")
            return {CellKind::Date, value_.Text, false};
        const bool date = style_ < styles_.DateStyle.size() && styles_.DateStyle[style_];
        return {date ? CellKind::Date : CellKind::Number, value_.Text, false};
    }

    const SharedStringsPart &strings_;
    const StylesPart &styles_;
    std::size_t keptBytes_;
    const ZipArchive &archive_;
    bool findAreas_;

    SheetRow row_;
    MergedAreas found_;
    // Checked against MostRows and MostColumns as each row and cell begins.
    std::int64_t line_ = 0, column_ = -1;
    std::string type_;
    std::size_t style_ = 0;
    SheetCell value_;                // the <v> text, bounded
    EscapedText inline_, text_;      // an inline string, a formula's text result
    bool hasValue_ = false, hasFormula_ = false, inValue_ = false, inInline_ = false;
    TextCollector collector_;
    std::vector<MergedArea> merged_, over_;  // every merged area read; those over the row
    std::size_t nextArea_ = 0;               // the first of merged_ not yet reached
};

}  // namespace

std::string XlsxUnescaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    Unescape(text, text.size(), out);
    return out;
}

namespace {

class XlsxReader : public SheetReader {
public:
    XlsxReader(const std::string &path, std::size_t keptBytes)
        : archive_(path, ".xlsx"), keptBytes_(keptBytes), workbook_(archive_), relationships_(archive_),
          strings_(archive_, keptBytes)
    {
        // What an .xlsx file has but these: their own content types, and binary parts.
        const std::string types = "[Content_Types].xml";
        const bool typed = archive_.Has(types);
        if (archive_.Has("xl/workbook.bin") || (typed && archive_.Mentions(types, "sheet.binary.")))
            throw archive_.Unreadable(_("an .xlsb workbook, Excel's binary format: save it as .xlsx or .ods and "
                                        "import that"));
        if (typed && archive_.Mentions(types, "macroEnabled"))
            throw archive_.Unreadable(_("an .xlsm workbook, one with macros: save it as .xlsx or .ods and import "
                                        "that"));
        RelationshipsPart package(archive_);
        if (archive_.Has("_rels/.rels"))
            archive_.Parse("_rels/.rels", package);
        std::string workbookPath = package.TargetOfType("/officeDocument");
        workbookPath = workbookPath.empty() ? "xl/workbook.xml" : Resolved("", workbookPath);
        if (!archive_.Has(workbookPath))
            throw archive_.NotAWorkbook(_("it holds no workbook"));
        folder_ = FolderOf(workbookPath);

        archive_.Parse(workbookPath, workbook_);
        const std::string relationshipsPath = folder_ + "_rels/" + workbookPath.substr(folder_.size()) + ".rels";
        if (archive_.Has(relationshipsPath))
            archive_.Parse(relationshipsPath, relationships_);
        if (const std::string target = relationships_.TargetOfType("/sharedStrings"); !target.empty()) {
            strings_.Reading(Resolved(folder_, target));
            archive_.Parse(Resolved(folder_, target), strings_);
        }
        if (const std::string target = relationships_.TargetOfType("/styles"); !target.empty())
            archive_.Parse(Resolved(folder_, target), styles_);
        if (workbook_.Sheets.empty())
            throw archive_.NotAWorkbook(_("it holds no worksheet"));
        // Two entries naming one part are one sheet, read once, without a word: its rows are
        // all taken, and no program shows the user the second entry to mend.
        std::set<std::string> parts;
        std::erase_if(workbook_.Sheets, [&](const SheetEntry &sheet) {
            const auto relationship = relationships_.ById.find(sheet.RelationshipId);
            return relationship != relationships_.ById.end() &&
                   !parts.insert(Resolved(folder_, relationship->second.Target)).second;
        });
    }

    // A sheet is read once when the reader may read again: its rows are handed over as they come,
    // their filled cells kept, and its merged areas found after them. Should an area hide one of
    // those cells, the rows are read again from the first sheet's, each sheet read before it
    // known to hide nothing, this one's areas known, and those after it looked through for their
    // areas first, as a reader that may not read again does with every sheet.
    const SheetRow *Next() override
    {
        try {
            for (;;) {
                if (stream_ && stream_->Resume())
                    return Handed(part_->Row());
                if (stream_)
                    EndSheet();
                if (next_ == workbook_.Sheets.size()) {
                    settled_ = true;
                    return nullptr;
                }
                BeginSheet();
            }
        } catch (const ReadAgain &) {
            throw;
        } catch (...) {
            settled_ = true;  // the rows before the error are final: nothing more is read
            if (readOnce_ && part_)
                Arbitrate();
            throw;
        }
    }

    bool ManySheets() override { return workbook_.Sheets.size() > 1; }
    std::string FirstSheetName() const override { return workbook_.Sheets.front().Name; }
    void MayReadAgain() override { readOnce_ = true; }
    bool Settled() const override { return settled_; }

private:
    ZipArchive archive_;
    std::size_t keptBytes_;
    std::string folder_;
    WorkbookPart workbook_;
    RelationshipsPart relationships_;
    SharedStringsPart strings_;
    StylesPart styles_;
    std::size_t next_ = 0;  // the worksheet to read after the one being read
    std::string path_;      // its part
    std::unique_ptr<WorksheetPart> part_;
    std::unique_ptr<XmlStream> stream_;

    // Each sheet is read once, its areas found after its rows; settled_ while no row was handed
    // over before its sheet's areas were known, since ReadAgain brings them all again.
    bool readOnce_ = false, settled_ = true;
    FilledCells filled_;  // of the rows of the sheet read once that were handed over
    // Once read again: the sheet whose areas hid a cell (counted from 1) and those areas, or the
    // error a look through it for them raised, which comes before its rows.
    std::size_t hidingSheet_ = 0;
    std::vector<MergedArea> hidingAreas_;
    std::exception_ptr hidingFailure_;

    // The merged areas of the sheet at `path`, looked through for them: most parts have none.
    std::vector<MergedArea> AreasOf(const std::string &path, const std::string &name)
    {
        MergedAreasPart merged(archive_, name);
        if (archive_.Mentions(path, "mergeCell"))
            archive_.Parse(path, merged);
        return std::move(merged).Areas();
    }

    void BeginSheet()
    {
        const SheetEntry &sheet = workbook_.Sheets[next_++];
        const auto relationship = relationships_.ById.find(sheet.RelationshipId);
        if (relationship == relationships_.ById.end())
            throw archive_.NotAWorkbook(Format(_("the worksheet %s is missing"), Quoted(sheet.Name)));
        path_ = Resolved(folder_, relationship->second.Target);
        std::vector<MergedArea> areas;
        if (readOnce_) {
            filled_ = {};
        } else if (next_ == hidingSheet_) {
            if (hidingFailure_)
                std::rethrow_exception(hidingFailure_);
            areas = std::move(hidingAreas_);
        } else if (next_ > hidingSheet_) {
            areas = AreasOf(path_, sheet.Name);
        }  // else read once before, and none of its areas hid a cell
        part_ = std::make_unique<WorksheetPart>(strings_, styles_, keptBytes_, archive_, next_, sheet.Name,
                                                std::move(areas), readOnce_);
        stream_ = archive_.Stream(path_, *part_);
    }

    const SheetRow *Handed(const SheetRow &row)
    {
        if (readOnce_) {
            std::uint64_t mask = row.Width > row.Cells.size() ? FilledCells::Columns(63, 63) : 0;
            for (std::size_t i = 0; i < std::min(row.Width, row.Cells.size()); ++i) {
                if (row.Cells[i].Kind != CellKind::Empty)
                    mask |= FilledCells::Columns(static_cast<std::int64_t>(i), static_cast<std::int64_t>(i));
            }
            filled_.Add(row.Line, mask);
            settled_ = false;
        }
        return &row;
    }

    void EndSheet()
    {
        stream_.reset();  // before the part it streams to
        if (!readOnce_)
            return;
        std::vector<MergedArea> areas = std::move(*part_).FoundAreas();
        part_.reset();
        if (filled_.HiddenUnder(areas))
            StartOver(std::move(areas), nullptr);
        filled_ = {};
    }

    // An error met in the sheet read once. A look through it for its areas first may meet an
    // error of its own, which comes before the sheet's rows: raised now, or, when some were handed
    // over, where it belongs once they are read again. It may find areas that hide a cell of the
    // rows handed over: they are read again to meet the error where it belongs. Else the error
    // met is the one, after the rows handed over, which are final.
    void Arbitrate()
    {
        stream_.reset();
        part_.reset();
        std::vector<MergedArea> areas;
        try {
            areas = AreasOf(path_, workbook_.Sheets[next_ - 1].Name);
        } catch (...) {
            if (filled_.Empty())
                throw;
            StartOver({}, std::current_exception());
        }
        if (filled_.HiddenUnder(areas))
            StartOver(std::move(areas), nullptr);
    }

    [[noreturn]] void StartOver(std::vector<MergedArea> areas, std::exception_ptr failure)
    {
        stream_.reset();
        part_.reset();
        filled_ = {};
        readOnce_ = false;
        settled_ = true;
        hidingSheet_ = next_;
        hidingAreas_ = std::move(areas);
        hidingFailure_ = std::move(failure);
        next_ = 0;
        throw ReadAgain{};
    }
};

}  // namespace

std::unique_ptr<SheetReader> OpenXlsx(const std::string &path, std::size_t keptBytes)
{
    return std::make_unique<XlsxReader>(path, keptBytes);
}

}  // namespace kovirda::data
