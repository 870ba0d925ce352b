#include "data/sheets/sheet_source.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "data/common/translation.h"
#include "rules/field_captions.h"

namespace kovirda::data {
namespace {

constexpr std::size_t SalaryColumn = 4;

std::string Wanted()
{
    std::string captions;
    for (const std::string_view caption : FieldCaptions)
        captions += (captions.empty() ? "\"" : ", \"") + std::string(caption) + "\"";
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

// Why a cell's value cannot be taken at all; empty when it can.
std::string Unusable(const SheetCell &cell, std::size_t column)
{
    const std::string field(FieldCaptions[column]);
    switch (cell.Kind) {
    case CellKind::Boolean: return Format(_("%s holds a boolean (TRUE or FALSE)"), field);
    case CellKind::Date: return Format(_("%s holds a date"), field);
    case CellKind::Error: return Format(_("%s holds an error (%s)"), field, cell.Text);
    case CellKind::Uncomputed: return Format(_("%s holds a formula with no computed value"), field);
    default: return {};
    }
}

bool IsHeader(const SheetRow &row)
{
    if (row.Line != 1 || row.Width != FieldCaptions.size())
        return false;
    for (std::size_t i = 0; i < FieldCaptions.size(); ++i) {
        if (row.Cells[i].Kind != CellKind::Text || row.Cells[i].Text != FieldCaptions[i])
            return false;
    }
    return true;
}

}  // namespace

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
    fraction.erase(std::min(fraction.find_last_not_of('0') + 1, fraction.size()));
    if (whole.empty())
        whole = "0";
    std::string plain = whole + (fraction.empty() ? "" : "." + fraction);
    return negative && plain != "0" ? "-" + plain : plain;
}

SheetSource::SheetSource(std::unique_ptr<SheetReader> reader, const ColumnsAsked &columns)
    : reader_(std::move(reader)),
      asked_(columns),
      columns_(ColumnsByPosition(asked_.NoHeader ? asked_ : ColumnsAsked{}))
{
}

const SourceRow *SheetSource::Next()
{
    for (;;) {
        const SheetRow *row = held_ ? std::exchange(held_, nullptr) : ended_ ? nullptr : reader_->Next();
        ended_ = row == nullptr;
        // The first worksheet must have been one to read, even when it holds no row at all.
        if (sheet_ == 0 && (!row || row->Sheet > 1)) {
            sheet_ = 1;
            held_ = row;
            firstName_ = reader_->FirstSheetName();
            row_.Clear(1);
            row_.Sheet = firstName_;
            row_.Refusal = asked_.NoHeader ? _("the first worksheet holds no row") : Wanted();
            return &row_;
        }
        if (!row)
            return nullptr;
        if (row->Sheet != sheet_) {
            sheet_ = row->Sheet;
            if (asked_.NoHeader) {
                reading_ = sheet_ == 1;  // with no header to tell them, the other sheets are not read
                if (!reading_)
                    continue;
                Take(*row);
                return &row_;
            }
            row_.Clear(1);
            if (sheet_ == 1) {  // a copy: the row goes where StartSheet reads on
                firstName_ = row->SheetName;
                row_.Sheet = firstName_;
            }
            row_.Refusal = StartSheet(*row);
            if (!reading_ && sheet_ == 1)
                return &row_;
        } else if (reading_) {
            Take(*row);
            return &row_;
        }
    }
}

std::string SheetSource::StartSheet(const SheetRow &row)
{
    std::string problem;
    if (asked_.Mapped()) {
        columns_ = ColumnsOfHeader(asked_, NamesOf(row), problem);
        reading_ = problem.empty();
        return problem;
    }
    reading_ = IsHeader(row);
    if (reading_ || sheet_ != 1)
        return {};
    if (row.Line != 1)
        return Wanted();
    const std::vector<std::string> names = NamesOf(row);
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
        ended_ = names.front().empty() && !next;
    }
    return ForeignHeader(Wanted(), told, names);
}

void SheetSource::Take(const SheetRow &row)
{
    row_.Clear(row.Line);
    row_.Sheet = row.SheetName;
    if (!asked_.Mapped() && row.Width > FieldCaptions.size()) {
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
        const SheetCell &cell = row.Cells[*columns_[i]];
        if (std::string problem = Unusable(cell, i); !problem.empty()) {
            row_.Refusal = std::move(problem);
            return;
        }
        row_.Texts[i] = cell.Text;
        row_.Cut[i] = cell.Cut;
        if (cell.Kind == CellKind::Number) {
            numbers_[i] = PlainDecimal(cell.Text);
            row_.Texts[i] = numbers_[i];
            row_.Number[i] = true;
            if (i != SalaryColumn)
                row_.Notes.push_back(Format(_("%s was a number in the sheet; a leading zero may have been lost"),
                                            std::string(FieldCaptions[i])));
        }
    }
}

}  // namespace kovirda::data
