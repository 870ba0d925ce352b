#include "data/import/row_composer.h"

#include <algorithm>
#include <array>
#include <optional>

#include "data/common/translation.h"
#include "rules/error_text.h"
#include "rules/field_captions.h"
#include "data/common/utf8_length.h"
#include "rules/compose.h"
#include "rules/cp1250.h"
#include "rules/str_to_int.h"

namespace kovirda::data {
namespace {

std::string LongerThanAnEdit(std::size_t field)
{
    return Format(_("the %s field is longer than %lld characters"), std::string(FieldCaptions[field]),
                  RowComposer::MostCharacters);
}

// Digits with a decimal point or comma, as a spreadsheet or pandas writes a whole number it
// holds as a decimal ("5475290.0").
bool HasFraction(std::string_view salary)
{
    const std::size_t point = salary.find_first_of(".,");
    const auto digits = [](std::string_view part) {
        return part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    std::string_view whole = salary.substr(0, point);
    whole.remove_prefix(std::min(whole.find_first_not_of(' '), whole.size()));
    if (!whole.empty() && (whole[0] == '-' || whole[0] == '+'))
        whole.remove_prefix(1);
    return point != std::string_view::npos && !whole.empty() && digits(whole) &&
           digits(salary.substr(point + 1));
}

// The salary's refusal, with the cause it suggests for a closing hint.
ComposedRow SalaryRefused(std::string refusal, const SourceRow &row, std::string_view salary)
{
    if (row.Number[4])  // a spreadsheet's number cell: its text is the sheet's own
        return {std::move(refusal), RefusalCause::Other, {}, {}};
    if (std::optional<GroupedSalary> grouped = ReadGroupedSalary(salary))
        return {std::move(refusal), RefusalCause::SalaryWithFiller, {}, std::move(grouped->Plain)};
    return {std::move(refusal), HasFraction(salary) ? RefusalCause::SalaryWithFraction : RefusalCause::Other, {}, {}};
}

ComposedRow Refused(std::string refusal, RefusalCause cause = RefusalCause::Other)
{
    return {std::move(refusal), cause, {}, {}};
}

}  // namespace

namespace {

// A space, a no-break space or a narrow one, as spreadsheets group digits with them.
constexpr std::string_view Spaces[] = {" ", "\xC2\xA0", "\xE2\x80\xAF"};

// The length of the space `text` starts with, or 0.
std::size_t SpaceAt(std::string_view text)
{
    for (const std::string_view space : Spaces) {
        if (text.starts_with(space))
            return space.size();
    }
    return 0;
}

std::string_view WithoutSpacesAround(std::string_view text)
{
    while (const std::size_t space = SpaceAt(text))
        text.remove_prefix(space);
    for (bool cut = true; cut;) {
        cut = false;
        for (const std::string_view space : Spaces) {
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                cut = true;
            }
        }
    }
    return text;
}

}  // namespace

std::optional<std::string> UngroupedSalary(std::string_view salary)
{
    std::optional<GroupedSalary> grouped = ReadGroupedSalary(salary);
    if (!grouped)
        return std::nullopt;
    return std::move(grouped->Plain);
}

std::optional<GroupedSalary> ReadGroupedSalary(std::string_view salary)
{
    std::string_view text = WithoutSpacesAround(salary);
    bool currency = false;
    for (const std::string_view unit : {"Ft", "HUF"}) {
        if (text.ends_with(unit)) {
            text = WithoutSpacesAround(text.substr(0, text.size() - unit.size()));
            currency = true;
            break;
        }
    }
    // Fillér after a decimal comma, as a currency format shows it ("350 000,00 Ft").
    bool fraction = false;
    if (const std::size_t comma = text.rfind(','); comma != std::string_view::npos) {
        const std::string_view cents = text.substr(comma + 1);
        if (cents.empty() || cents.size() > 2 || cents.find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        fraction = cents.find_first_not_of('0') != std::string_view::npos;
        text = text.substr(0, comma);
    }
    std::string plain;
    if (text.starts_with('-')) {
        plain = "-";
        text.remove_prefix(1);
    }
    // Groups: one of one to three digits, then any number of a separator and three digits; or,
    // before "Ft" or "HUF", digits alone ("350000 Ft").
    std::size_t groups = 0, first = 0;
    while (!text.empty()) {
        if (groups > 0) {
            const std::size_t separator = text.starts_with('.') ? 1 : SpaceAt(text);
            if (separator == 0)
                return std::nullopt;
            text.remove_prefix(separator);
        }
        const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
        if (digits == 0 || (groups > 0 && digits != 3))
            return std::nullopt;
        if (groups == 0)
            first = digits;
        plain += text.substr(0, digits);
        text.remove_prefix(digits);
        ++groups;
    }
    if (groups == 0 || (groups == 1 && !currency) || (groups > 1 && first > 3))
        return std::nullopt;  // no grouping and no currency: the rule's own message says it all
    return GroupedSalary{std::move(plain), fraction};
}

namespace {

// What is wrong with the row's fields themselves, the first thing in field order: a field longer
// than an edit takes, one that is not well-formed UTF-8, one holding a zero character.
std::optional<ComposedRow> FieldProblem(const SourceRow &row)
{
    for (std::size_t i = 0; i < RowComposer::FieldCount; ++i) {
        if (row.Cut[i])
            return Refused(LongerThanAnEdit(i));
        const std::optional<std::size_t> units = Utf16Length(row.Texts[i]);
        if (!units)
            return Refused(Format(_("the %s field is not valid UTF-8"), std::string(FieldCaptions[i])),
                           ReadsAsCp1250(row.Texts[i]) ? RefusalCause::NotUtf8ButWindows1250
                                                       : RefusalCause::Other);
        if (*units > RowComposer::MostCharacters)
            return Refused(LongerThanAnEdit(i));
        // An edit cannot hold one, and the window would show the text only up to it.
        if (row.Texts[i].find('\0') != std::string_view::npos)
            return Refused(Format(_("the %s field holds a zero character"), std::string(FieldCaptions[i])));
    }
    return std::nullopt;
}

// True when no field can be too long (a UTF-16 unit takes at least one byte) and none holds a
// zero character: then only composing itself can find the row wrong.
bool PlainlyInBounds(const SourceRow &row)
{
    for (std::size_t i = 0; i < RowComposer::FieldCount; ++i) {
        if (row.Cut[i] || row.Texts[i].size() > RowComposer::MostCharacters ||
            row.Texts[i].find('\0') != std::string_view::npos)
            return false;
    }
    return true;
}

}  // namespace

ComposedRow RowComposer::Compose(const SourceRow &row, TAddressRecord &record)
{
    if (!row.Refusal.empty())
        return Refused(row.Refusal);
    // The fields are checked in full only where something is wrong: composing a text finds
    // whether it is well-formed UTF-8 anyway, and checking every field first took a fifth of an
    // import's time. Whatever is wrong, the row is refused for the first thing in field order.
    if (!PlainlyInBounds(row)) {
        if (std::optional<ComposedRow> problem = FieldProblem(row))
            return std::move(*problem);
    }
    const EnteredRecord entered{row.Texts[0], row.Texts[1], row.Texts[2], row.Texts[3], row.Texts[4]};
    TAddressRecord composed{};
    ComposedRow outcome;
    try {
        if (kovirda::Compose(entered, composed, &outcome.Stored) == ComposeOutcome::NameOrPhoneMissing) {
            if (std::optional<ComposedRow> problem = FieldProblem(row))
                return std::move(*problem);
            return Refused(entered.Name.empty() && entered.Phone.empty()
                               ? Format(_("the name and the telephone are both empty: %s"),
                                        std::string(NameAndPhoneRequired))
                               : std::string(NameAndPhoneRequired));
        }
    } catch (const ConvertError &error) {
        if (std::optional<ComposedRow> problem = FieldProblem(row))
            return std::move(*problem);
        // Money as Hungarian writes it ("350 000 Ft", "1.250.000,00 HUF") is read for the whole
        // forints it shows; the window's own rule stays as it is.
        std::optional<GroupedSalary> grouped = row.Number[4] ? std::nullopt : ReadGroupedSalary(entered.Salary);
        if (!grouped || grouped->Fraction)
            return SalaryRefused(WithFullStop(error.what()), row, entered.Salary);
        SourceRow plain = row;
        plain.Texts[4] = grouped->Plain;
        return Compose(plain, record);
    }
    for (const StoredText &text : outcome.Stored) {
        if (!text.WellFormed) {
            std::optional<ComposedRow> problem = FieldProblem(row);
            return problem ? std::move(*problem) : Refused(_("a field is not valid UTF-8"));
        }
    }
    record = composed;
    return outcome;
}

}  // namespace kovirda::data
