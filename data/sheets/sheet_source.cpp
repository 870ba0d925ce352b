/*
 * Turns the rows a SheetReader pulls into the import's source rows, one for each call of Next.
 * Pulled drives it: where a header is expected, a worksheet's first row goes to StartSheet, which
 * settles reading_ and the columns. The rows after it pass through Take and LeaveOutTotals, or are
 * skipped while reading_ is false. The one row_ is filled anew for each call, so a caller must be
 * done with it before the next. A row read ahead waits in held_, and the first worksheet's refusal
 * waits in firstRefusal_ until a later sheet is read or the workbook ends.
 */
#include "data/sheets/sheet_source.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "data/common/translation.h"
#include "rules/field_captions.h"

namespace kovirda::data {
namespace {

// An index among the five fields, not a column of the sheet. A number is expected here, so Take
// and Join note a possibly lost leading zero for the other fields only.
constexpr std::size_t SalaryColumn = 4;

std::string Wanted()
{
    std::string captions;
    for (const std::string_view caption : FieldCaptions)
        captions += (captions.empty() ? "" : ", ") + Quoted(caption);
    return Format(_("the first row must hold the five captions %s"), captions);
}

// The texts of a header row's cells, as far as they are kept.
std::vector<std::string> NamesOf(const SheetRow &row)
{
    std::vector<std::string> names;
    for (std::size_t i = 0; i < std::min(row.Width, row.Cells.size()); ++i)
        names.push_back(row.Cells[i].Text);
    if (row.Width > row.Cells.size())
        names.emplace_back("…");
    return names;
}

// Why a cell's value cannot be taken at all for the field `field`; empty when it can. The cell
// stands at `column` of `line`.
std::string Unusable(const SheetCell &cell, std::size_t field, std::size_t column, std::int64_t line)
{
    const std::string caption(FieldCaptions[field]);
    const std::string name = CellName(static_cast<std::int64_t>(column), line);
    switch (cell.Kind) {
    case CellKind::Boolean: return Format(_("%s holds a boolean (TRUE or FALSE)"), caption);
    case CellKind::Date: return Format(_("%s holds a date"), caption);
    case CellKind::Error:
        return cell.Text.empty() ? Format(_("cell %s (%s) holds an error"), name, caption)
                                 : Format(_("cell %s (%s) holds an error: %s"), name, caption, cell.Text);
    case CellKind::Uncomputed: return Format(_("%s holds a formula with no computed value"), caption);
    // Text, numbers and empty cells can be taken; a kind added to CellKind would pass here too
    // unless it gets a case.
    default: return {};
    }
}

std::string Hidden(std::size_t column, std::int64_t line)
{
    return Format(_("cell %s is hidden under a merged cell; its text is left out"),
                  CellName(static_cast<std::int64_t>(column), line));
}

// How a sheet's first row differs from the header, the first difference in column order; empty
// when it is the header.
std::string HeaderDifference(const SheetRow &row)
{
    if (row.Line != 1)
        return _("row 1 is empty");
    for (std::size_t i = 0; i < FieldCaptions.size(); ++i) {
        const SheetCell &cell = row.Cells[i];
        const std::string caption(FieldCaptions[i]);
        const std::string column = CellName(static_cast<std::int64_t>(i), 1);
        if (cell.Kind == CellKind::Text && cell.Text == caption)
            continue;
        if (cell.Kind == CellKind::Empty)
            return Format(_("cell %s is empty where %s belongs"), column, caption);
        if (cell.Kind != CellKind::Text)
            return Format(_("cell %s holds no text where %s belongs"), column, caption);
        const std::string_view text = cell.Text;
        const std::size_t first = text.find_first_not_of(' '), last = text.find_last_not_of(' ');
        // The caption differs only by spaces around it; with spaces on both sides just the
        // trailing one is told.
        if (first != std::string_view::npos && text.substr(first, last - first + 1) == caption)
            return last + 1 < text.size() ? Format(_("%s has a trailing space"), caption)
                                          : Format(_("%s has a leading space"), caption);
        return Format(_("cell %s holds %s where %s belongs"), column, Quoted(text), caption);
    }
    if (row.Width > FieldCaptions.size())
        return Format(_("%lld columns, expected %lld"), row.Width, FieldCaptions.size());
    return {};
}

}  // namespace

// Collects the digits without their point and counts in point how many stand before it; an
// exponent then only moves point. "6.30123E+9" gives digits 630123 and point 1 + 9 = 10, so four
// zeros are added: 6301230000. "1.5E-3" gives 15 and point 1 - 3 = -2, so the fraction is 0015 and
// the result 0.0015.
std::string PlainDecimal(std::string_view number)
{
    std::size_t i = 0;
    const bool negative = i < number.size() && number[i] == '-';
    if (i < number.size() && (number[i] == '-' || number[i] == '+'))
        ++i;
    std::string digits;
    long point = 0;
    bool any = false;
    for (; i < number.size() && std::isdigit(static_cast<unsigned char>(number[i])); ++i, ++point, any = true)
        digits += number[i];
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && std::isdigit(static_cast<unsigned char>(number[i])); ++i, any = true)
            digits += number[i];
    }
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        const std::string exponent(number.substr(i + 1));
        char *end = nullptr;
        const long shift = std::strtol(exponent.c_str(), &end, 10);
        // The bound keeps the zeros added below to a few hundred; strtol gives its limit for an
        // exponent too large for a long, which fails the test too. In "1E+" no digit follows, so
        // end stops at the sign and the text is returned as it came.
        if (exponent.empty() || *end != '\0' || shift > 400 || shift < -400)
            return std::string(number);
        point += shift;
        i = number.size();
    }
    if (!any || i != number.size())
        return std::string(number);

    // Digits before the point, padded with zeros where the exponent moves it past them.
    std::string whole, fraction;
    if (point <= 0) {
        fraction = std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        whole = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        whole = digits.substr(0, static_cast<std::size_t>(point));
        fraction = digits.substr(static_cast<std::size_t>(point));
    }
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    // In a fraction of zeros alone the search gives npos, which + 1 turns into 0, so all of it
    // goes and no point is written.
    fraction.erase(std::min(fraction.find_last_not_of('0') + 1, fraction.size()));
    if (whole.empty())
        whole = "0";
    std::string plain = whole + (fraction.empty() ? "" : "." + fraction);
    return negative && plain != "0" ? "-" + plain : plain;
}

// The columns asked for apply by position only without a header; otherwise StartSheet looks for
// them in a sheet's first row. The initializer of columns_ reads asked_, so asked_ must stay
// declared before it in the class.
SheetSource::SheetSource(std::unique_ptr<SheetReader> reader, const ColumnsAsked &columns)
    : reader_(std::move(reader)),
      asked_(columns),
      columns_(ColumnsByPosition(asked_.NoHeader ? asked_ : ColumnsAsked{}))
{
}

const SourceRow *SheetSource::Next()
{
    try {
        return Pulled();
    } catch (const ReadAgain &) {
        // The reader is back at its first row: so is this, as it was made.
        *this = SheetSource(std::move(reader_), asked_);
        // Passed on because rows already handed over will come again, and the caller has to know.
        // held_ was reset with the rest, as it points to a row of the reader that no longer
        // counts.
        throw;
    }
}

const SourceRow *SheetSource::Pulled()
{
    for (;;) {
        // A warning StartSheet left goes out before another row is pulled, and the exchange
        // empties it so that it is said once.
        if (!said_.empty()) {
            row_.Clear(0);
            row_.LeftOut = std::exchange(said_, {});
            return &row_;
        }
        // The order matters: a row read ahead comes first, and once the reader has returned
        // nullptr it is not asked again.
        const SheetRow *row = held_ ? std::exchange(held_, nullptr) : ended_ ? nullptr : reader_->Next();
        ended_ = row == nullptr;
        // The first worksheet must have been one to read, even when it holds no row at all,
        // unless a later one is.
        if (sheet_ == 0 && (!row || row->Sheet > 1)) {
            sheet_ = 1;
            firstName_ = reader_->FirstSheetName();
            if (asked_.NoHeader) {
                held_ = row;
                row_.Clear(1);
                row_.Sheet = firstName_;
                row_.Refusal = _("the first worksheet holds no row");
                return &row_;
            }
            firstRefusal_ = Wanted();
            firstDifference_ = _("row 1 is empty");
        }
        if (!row) {
            // At the workbook's end a refusal still pending goes out once; the exchange below
            // empties it, so the next call returns nullptr here.
            if (firstRefusal_.empty())
                return nullptr;
            row_.Clear(1);
            row_.Sheet = firstName_;
            row_.Refusal = std::exchange(firstRefusal_, {});
            return &row_;
        }
        if (row->Sheet != sheet_) {
            sheet_ = row->Sheet;
            if (asked_.NoHeader) {
                reading_ = sheet_ == 1;  // with no header to tell them, the other sheets are not read
                if (!reading_)
                    return LeftOut(*row, Format(_("sheet %s left out: with --no-header only the first sheet is read"),
                                                Quoted(row->SheetName)));
                Take(*row);
                return &row_;
            }
            row_.Clear(1);
            if (sheet_ == 1) {  // a copy: the row goes where StartSheet reads on
                firstName_ = row->SheetName;
                row_.Sheet = firstName_;
            }
            // Read before StartSheet, which may read past the row.
            std::string difference = sheet_ == 1 && !asked_.Mapped() ? HeaderDifference(*row) : std::string();
            std::string problem = StartSheet(*row);
            // The refusal waits while later sheets are tried. The first sheet's other rows pass
            // through the loop unused, since sheet_ matches and reading_ is false.
            if (!reading_ && sheet_ == 1) {
                firstDifference_ = difference.empty() ? problem : std::move(difference);
                firstRefusal_ = std::move(problem);
                continue;
            }
            if (!reading_)  // its rows are not read: one line says so, whatever the sheet holds
                return LeftOut(*row, Format(_("sheet %s left out: its first row is not the header: %s"),
                                            Quoted(row->SheetName), problem));
            // Only a later worksheet gets here with a refusal pending. It can be read, so the
            // first one's refusal becomes a warning; a warning in said_ follows on the next call.
            if (!firstRefusal_.empty()) {  // a sheet of notes before the records
                firstRefusal_.clear();
                row_.Clear(0);
                row_.Sheet = firstName_;
                row_.LeftOut = Format(_("sheet %s left out: its first row is not the header: %s"), Quoted(firstName_),
                                      firstDifference_);
                return &row_;
            }
            continue;  // to the warning of the columns left out, if any
        } else if (reading_) {
            Take(*row);
            return LeaveOutTotals(*row);
        }
    }
}

// Learns whether a row that looks like totals is the last of its sheet by reading one row more. If
// the next row is of the same sheet, row_ goes out as Take filled it; otherwise it is cleared and
// told as left out. Either way the row read waits in held_ for Pulled.
const SourceRow *SheetSource::LeaveOutTotals(const SheetRow &row)
{
    std::vector<std::string_view> texts;
    std::string_view label;
    for (std::size_t i = 0; i < std::min(row.Width, row.Cells.size()); ++i) {
        const SheetCell &cell = row.Cells[i];
        if (cell.Kind != CellKind::Text && cell.Kind != CellKind::Number && cell.Kind != CellKind::Empty)
            return &row_;
        texts.push_back(cell.Text);
        if (cell.Kind == CellKind::Text && label.empty())
            label = cell.Text;
    }
    if (row.Width > row.Cells.size() || !IsTotalsRow(texts))
        return &row_;
    // The last row of its sheet is left out: the row after it is read to know, so this one's
    // texts are kept first.
    const std::string said = Format(_("the totals row (%s) is left out"), Quoted(label));
    sheetName_ = row.SheetName;
    for (std::size_t i = 0; i < heldTexts_.size(); ++i) {
        heldTexts_[i] = row_.Texts[i];
        row_.Texts[i] = heldTexts_[i];
    }
    row_.Sheet = sheetName_;
    const std::int64_t line = row.Line;
    const std::size_t sheet = row.Sheet;
    // From here on row must not be used: the reader's row is valid only until this call, hence the
    // copies of its line and sheet number above.
    held_ = reader_->Next();
    ended_ = held_ == nullptr;
    if (!held_ || held_->Sheet != sheet) {
        row_.Clear(line);
        row_.Sheet = sheetName_;
        row_.LeftOut = said;
    }
    return &row_;
}

// Returns an empty text when the sheet is to be read, and sets reading_ to match. Without
// --columns it sets columns_ and wide_ back first, since an earlier sheet may have had its
// captions elsewhere. For the first worksheet it may pull the next row, after which row is no
// longer valid.
std::string SheetSource::StartSheet(const SheetRow &row)
{
    std::string problem;
    if (asked_.Mapped()) {
        joined_ = {};
        columns_ = ColumnsOfHeader(asked_, NamesOf(row), problem, &joined_);
        reading_ = problem.empty();
        return problem;
    }
    const std::string difference = HeaderDifference(row);
    reading_ = difference.empty();
    columns_ = ColumnsByPosition({});
    wide_ = false;
    if (reading_)
        return {};
    // The five captions wherever they stand, with other columns, which are left out.
    std::vector<std::size_t> others;
    const std::vector<std::string> names = NamesOf(row);
    if (const std::optional<FieldColumns> columns = row.Line == 1 ? CaptionColumns(names, others) : std::nullopt) {
        reading_ = true;
        wide_ = true;
        columns_ = *columns;
        if (!others.empty())
            said_ = ColumnsLeftOut(names, others);
        return {};
    }
    // A later sheet returns before the read ahead below, so Pulled can still name it from row.
    if (sheet_ != 1)
        return difference;
    if (row.Line != 1)
        return Wanted();
    std::string told;
    if (const std::string extra = ExtraColumns(names); !extra.empty()) {
        told = Format(_("found %lld columns: %s"), row.Width, extra);
        // pandas' index: a column with no caption, numbered from 0. The row read stays to be seen.
        const SheetRow *next = names.front().empty() ? reader_->Next() : nullptr;
        if (next && next->Sheet == sheet_ &&
            (next->Cells[0].Kind == CellKind::Number || next->Cells[0].Kind == CellKind::Text) &&
            PlainDecimal(next->Cells[0].Text) == "0")
            told += PandasIndexHint();
        held_ = next;
        // No next row means the end only if one was asked for, that is, if the first caption was
        // empty.
        ended_ = names.front().empty() && !next;
    }
    return ForeignHeader(Wanted(), told, names);
}

const SourceRow *SheetSource::LeftOut(const SheetRow &row, std::string said)
{
    row_.Clear(0);
    row_.Sheet = row.SheetName;
    row_.LeftOut = std::move(said);
    return &row_;
}

void SheetSource::Take(const SheetRow &row)
{
    row_.Clear(row.Line);
    row_.Sheet = row.SheetName;
    if (row.Repeated > 1) {
        row_.Refusal = Format(_("the row is repeated %s times, to line %s; a row repeated more than %s times "
                                "is not taken"),
                              WithThousands(row.Repeated), WithThousands(row.Line + row.Repeated - 1),
                              WithThousands(MostRepeatedRows));
        return;
    }
    if (row.Width == 0) {  // nothing but text hidden under merged cells
        for (std::size_t i = 0; i < FieldCaptions.size() && row_.LeftOut.empty(); ++i) {
            if (columns_[i] && row.Hidden[*columns_[i]])
                row_.LeftOut = Hidden(*columns_[i], row.Line);
        }
        return;
    }
    if (!asked_.Mapped() && !wide_ && row.Width > FieldCaptions.size()) {
        const std::string cell = CellName(static_cast<std::int64_t>(row.Width) - 1, row.Line);
        row_.Refusal = row.Width <= row.Cells.size()
                           ? Format(_("%lld columns, expected %lld: %s holds %s"), row.Width, FieldCaptions.size(),
                                    cell, Quoted(row.Cells[row.Width - 1].Text))
                           : Format(_("%lld columns, expected %lld: %s holds a value"), row.Width,
                                    FieldCaptions.size(), cell);
        return;
    }
    for (std::size_t i = 0; i < FieldCaptions.size(); ++i) {
        if (!columns_[i])
            continue;
        const std::size_t column = *columns_[i];
        const SheetCell &cell = row.Cells[column];
        if (std::string problem = Unusable(cell, i, column, row.Line); !problem.empty()) {
            row_.Refusal = std::move(problem);
            return;
        }
        row_.Texts[i] = cell.Text;
        row_.Cut[i] = cell.Cut;
        if (cell.Kind == CellKind::Number) {
            // numbers_ is a member so that the plain decimal lasts as long as row_ is in use.
            numbers_[i] = PlainDecimal(cell.Text);
            row_.Texts[i] = numbers_[i];
            row_.Number[i] = true;
            if (i != SalaryColumn)
                row_.Changes.push_back(Format(_("%s was a number in the sheet; a leading zero may have been lost"),
                                              std::string(FieldCaptions[i])));
        }
        if (row.Hidden[column])
            row_.Changes.push_back(Hidden(column, row.Line));
        if (!joined_[i].empty() && !Join(row, i))
            return;
    }
}

bool SheetSource::Join(const SheetRow &row, std::size_t field)
{
    std::vector<std::string_view> parts;
    // parts holds views of these strings, so they must not move: an array stays in place where a
    // growing vector would not.
    std::array<std::string, 8> numbers;  // the parts' numbers in plain decimal
    for (std::size_t part = 0; part < joined_[field].size(); ++part) {
        const std::size_t column = joined_[field][part];
        const SheetCell &cell = row.Cells[column];
        if (std::string problem = Unusable(cell, field, column, row.Line); !problem.empty()) {
            row_.Refusal = std::move(problem);
            return false;
        }
        if (cell.Kind == CellKind::Number && part < numbers.size()) {
            numbers[part] = PlainDecimal(cell.Text);
            parts.push_back(numbers[part]);
        } else {
            parts.push_back(cell.Text);
        }
        row_.Cut[field] = row_.Cut[field] || cell.Cut;
        if (row.Hidden[column])
            row_.Changes.push_back(Hidden(column, row.Line));
    }
    // A number among the parts is told as one in the field's own column is, once.
    const bool number = std::any_of(joined_[field].begin(), joined_[field].end(),
                                    [&row](std::size_t column) { return row.Cells[column].Kind == CellKind::Number; });
    // Number is already set when the field's own column held a number, and Take has then added
    // this note.
    if (number && !row_.Number[field] && field != SalaryColumn)
        row_.Changes.push_back(Format(_("%s was a number in the sheet; a leading zero may have been lost"),
                                      std::string(FieldCaptions[field])));
    JoinTexts(joinedTexts_[field], row_.Texts[field], parts);
    row_.Texts[field] = joinedTexts_[field];
    return true;
}

}  // namespace kovirda::data
