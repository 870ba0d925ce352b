/*
 * Composes the rows of a workbook into journal records. The workbook reader drives ComposingSink:
 * StartSheet begins a worksheet, its first row decides whether the sheet is read or skipped, and
 * later rows are checked, normalised and composed. Refusals and warnings go to the error stream as
 * they arise, while the running count of refusals shuts the journal to further records. The reader
 * cannot tell the sink that the last sheet has ended, so ComposeSheets calls FinishSheet itself
 * before it takes the count.
 */
#include "data/sheets/sheet_import.h"

#include "data/import/import_report.h"
#include "rules/error_text.h"

#include <cctype>

#include "data/import/row_composer.h"
#include "data/sheets/sheet_row.h"
#include "data/common/translation.h"
#include "data/sheets/workbook_module.h"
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
std::string Unusable(const SheetCell &cell, std::size_t column)
{
    const std::string field(FieldCaptions[column]);
    // Text, number and empty cells fall to the default and are usable; whether an empty one is
    // acceptable is left to the composer.
    switch (cell.Kind) {
    case CellKind::Boolean: return Format(_("%s holds a boolean (TRUE or FALSE)"), field);
    case CellKind::Date: return Format(_("%s holds a date"), field);
    case CellKind::Error: return Format(_("%s holds an error (%s)"), field, cell.Text);
    case CellKind::Uncomputed: return Format(_("%s holds a formula with no computed value"), field);
    default: return {};
    }
}

class ComposingSink : public SheetRowSink {
public:
    ComposingSink(ImportJournal &journal, OutputStream &errors) : journal_(journal), errors_(errors) {}

    std::int64_t Refused() const { return refused_; }

    void StartSheet(const std::string &name, std::size_t sheets) override
    {
        // Must run before sheet_ and prefix_ change, because it judges the sheet just ended and
        // reports under that sheet's name. On the first call sheet_ is still 0, so nothing is
        // refused.
        FinishSheet();
        ++sheet_;
        prefix_ = sheets > 1 ? Visible(name) + ": " : "";
        state_ = State::AwaitingHeader;
    }

    void Row(const SheetRow &row) override
    {
        if (state_ == State::AwaitingHeader) {
            state_ = row.Line == 1 && IsHeader(row) ? State::Reading : State::Skipped;
            if (state_ == State::Skipped && sheet_ == 1)
                Refuse(1, HeaderProblem());
            return;
        }
        if (state_ == State::Reading)
            Compose(row);
    }

    // The first worksheet must have been one to read, even when it holds no row at all.
    void FinishSheet()
    {
        if (sheet_ == 1 && state_ == State::AwaitingHeader)
            Refuse(1, HeaderProblem());
        // Leaving the awaiting state keeps a second call from refusing the same sheet again.
        state_ = State::Skipped;
    }

private:
    enum class State { AwaitingHeader, Reading, Skipped };

    static bool IsHeader(const SheetRow &row)
    {
        if (row.Width != FieldCaptions.size())
            return false;
        for (std::size_t i = 0; i < FieldCaptions.size(); ++i) {
            // The match is exact, in order, case and spacing, and the cell must be text.
            if (row.Cells[i].Kind != CellKind::Text || row.Cells[i].Text != FieldCaptions[i])
                return false;
        }
        return true;
    }

    void Refuse(std::int64_t line, std::string_view message)
    {
        errors_.Write(prefix_ + RefusalReport(line, message));
        ++refused_;
    }

    void Compose(const SheetRow &row)
    {
        // Only surplus columns are refused here. A narrower row goes on, and the loop below still
        // reads five cells, so Cells must have five entries whatever Width says.
        if (row.Width > RowComposer::FieldCount) {
            Refuse(row.Line, Format(_("%lld columns, expected %lld"), row.Width, RowComposer::FieldCount));
            return;
        }
        RowTexts texts;
        // Owns the rewritten numbers: Texts holds views, so these strings must live until Compose
        // returns.
        std::array<std::string, RowComposer::FieldCount> numbers;
        std::string warnings;
        for (std::size_t i = 0; i < RowComposer::FieldCount; ++i) {
            const SheetCell &cell = row.Cells[i];
            // The first unusable cell ends the row, and warnings gathered for earlier cells are
            // dropped with it.
            if (const std::string problem = Unusable(cell, i); !problem.empty()) {
                Refuse(row.Line, problem);
                return;
            }
            texts.Texts[i] = cell.Text;
            texts.Cut[i] = cell.Cut;
            if (cell.Kind == CellKind::Number) {
                numbers[i] = PlainDecimal(cell.Text);
                texts.Texts[i] = numbers[i];
                if (i != SalaryColumn)
                    warnings += prefix_ + RefusalReport(row.Line, Format(_("%s was a number in the sheet; a "
                                                                           "leading zero may have been lost"),
                                                                         std::string(FieldCaptions[i])));
            }
        }
        const ComposedRow composed = composer_.Compose(texts, record_);
        if (!composed.Refusal.empty()) {
            Refuse(row.Line, composed.Refusal);
            return;
        }
        for (const std::string &change : Changes(composed.Stored, false))
            warnings += prefix_ + RefusalReport(row.Line, change);
        // Written only now that the row is accepted, so a refused row reports its refusal alone.
        errors_.Write(warnings);
        // Records added before the first refusal stay in the journal; the returned count tells the
        // caller that the import is not whole.
        if (refused_ == 0)
            journal_.Add(record_);
    }

    ImportJournal &journal_;
    OutputStream &errors_;
    RowComposer composer_;
    TAddressRecord record_;
    std::string prefix_;
    std::size_t sheet_ = 0;
    State state_ = State::Skipped;
    std::int64_t refused_ = 0;
};

}  // namespace

// Gathers all digits without the point and tracks where the point belongs, then cuts the digits
// there. "6.30123E+9" gives digits 630123 and point 1, moved to 10 by the exponent, so four zeros
// are added: 6301230000. Working on text avoids the rounding of a floating-point conversion.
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
        // An exponent that is empty, has trailing characters or lies beyond 400 either way returns
        // the text unchanged. The limit also bounds the zeros added below; strtol clamps an
        // overflowing exponent, so that is caught too.
        if (exponent.empty() || *end != '\0' || shift > 400 || shift < -400)
            return std::string(number);
        point += shift;
        i = number.size();
    }
    // Catches text without a digit, such as ".", and leftovers, such as the second point of
    // "1.2.3".
    if (!any || i != number.size())
        return std::string(number);

    // Digits before the point, padded with zeros where the exponent moves it past them.
    std::string whole, fraction;
    // "1.25E-2" has digits 125 and point -1, so the fraction becomes 0125 and the result 0.0125.
    if (point <= 0) {
        fraction = std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        whole = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0');
    } else {
        whole = digits.substr(0, static_cast<std::size_t>(point));
        fraction = digits.substr(static_cast<std::size_t>(point));
    }
    // When whole is all zeros the search finds nothing, and min turns that into erasing
    // everything; "0" is put back below.
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    // For an all-zero fraction npos + 1 wraps to 0, so the whole fraction goes and no point is
    // written.
    fraction.erase(std::min(fraction.find_last_not_of('0') + 1, fraction.size()));
    if (whole.empty())
        whole = "0";
    std::string plain = whole + (fraction.empty() ? "" : "." + fraction);
    // The sign is dropped from zero, so "-0.00" gives "0".
    return negative && plain != "0" ? "-" + plain : plain;
}

std::int64_t ComposeSheets(const std::string &path, FileFormat format, ImportJournal &journal,
                           OutputStream &errors)
{
    ComposingSink sink(journal, errors);
    Workbooks().Read(format, path, sink, RowComposer::KeptBytes);
    sink.FinishSheet();
    return sink.Refused();
}

}  // namespace kovirda::data
