#include "data/sheets/sheet_source.h"

#include <cctype>
#include <utility>

#include "data/common/translation.h"
#include "rules/field_captions.h"

namespace kovirda::data {
namespace {

constexpr std::size_t SalaryColumn = 4;

std::string HeaderProblem()
{
    std::string captions;
    for (const std::string_view caption : FieldCaptions)
        captions += (captions.empty() ? "\"" : ", \"") + std::string(caption) + "\"";
    return Format(_("the first row must hold the five captions %s"), captions);
}

// Why a cell's value cannot be taken at all; empty when it can.
std::string Unusable(const SheetCell &cell, std::size_t column, std::int64_t line)
{
    const std::string field(FieldCaptions[column]);
    switch (cell.Kind) {
    case CellKind::Boolean: return Format(_("%s holds a boolean (TRUE or FALSE)"), field);
    case CellKind::Date: return Format(_("%s holds a date"), field);
    case CellKind::Error:
        return cell.Text.empty()
                   ? Format(_("cell %s (%s) holds an error"), CellName(static_cast<std::int64_t>(column), line), field)
                   : Format(_("cell %s (%s) holds an error: %s"), CellName(static_cast<std::int64_t>(column), line),
                            field, cell.Text);
    case CellKind::Uncomputed: return Format(_("%s holds a formula with no computed value"), field);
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
            row_.Refusal = HeaderProblem();
            return &row_;
        }
        if (!row)
            return nullptr;
        if (row->Sheet != sheet_) {
            sheet_ = row->Sheet;
            const std::string difference = HeaderDifference(*row);
            reading_ = difference.empty();
            if (!reading_ && sheet_ == 1) {
                row_.Clear(1);
                row_.Sheet = row->SheetName;
                row_.Refusal = HeaderProblem();
                return &row_;
            }
            if (!reading_) {
                // Its rows are not read: one line says so, whatever the sheet holds.
                row_.Clear(0);
                row_.Sheet = row->SheetName;
                row_.LeftOut = Format(_("sheet %s left out: its first row is not the header: %s"),
                                      Quoted(row->SheetName), difference);
                return &row_;
            }
        } else if (reading_) {
            Take(*row);
            return &row_;
        }
    }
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
            if (row.Hidden[i])
                row_.LeftOut = Hidden(i, row.Line);
        }
        return;
    }
    if (row.Width > FieldCaptions.size()) {
        row_.Refusal = Format(_("%lld columns, expected %lld"), row.Width, FieldCaptions.size());
        return;
    }
    for (std::size_t i = 0; i < FieldCaptions.size(); ++i) {
        const SheetCell &cell = row.Cells[i];
        if (std::string problem = Unusable(cell, i, row.Line); !problem.empty()) {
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
                row_.Changes.push_back(Format(_("%s was a number in the sheet; a leading zero may have been lost"),
                                              std::string(FieldCaptions[i])));
        }
        if (row.Hidden[i])
            row_.Changes.push_back(Hidden(i, row.Line));
    }
}

}  // namespace kovirda::data
