#include "rules/compose.h"

#include <string>

#include "rules/record_text.h"
#include "rules/str_to_int.h"

namespace kovirda {
namespace {

bool IsEmpty(const QString &text)
{
    return text.isEmpty();
}

bool IsEmpty(std::string_view utf8)
{
    return utf8.empty();
}

std::int32_t SalaryOf(const QString &text)
{
    return StrToInt(text.toStdString());  // the conversion reads and quotes UTF-8
}

std::int32_t SalaryOf(std::string_view utf8)
{
    return StrToInt(utf8);
}

// The rule itself, written once for both kinds of text.
template <typename Entered>
ComposeOutcome ComposeFrom(const Entered &entered, TAddressRecord &record)
{
    if (IsEmpty(entered.Name) || IsEmpty(entered.Phone))
        return ComposeOutcome::NameOrPhoneMissing;
    // The salary is converted first, so a bad one leaves the record as it was.
    const std::int32_t salary = IsEmpty(entered.Salary) ? 0 : SalaryOf(entered.Salary);
    StoreText(record.Name, entered.Name);
    StoreText(record.City, entered.City);
    StoreText(record.Address, entered.Address);
    StoreText(record.Phone, entered.Phone);
    record.Salary.Set(salary);
    record.Filled = 1;
    return ComposeOutcome::Composed;
}

}  // namespace

ComposeOutcome Compose(const EnteredRecord &entered, TAddressRecord &record)
{
    return ComposeFrom(entered, record);
}

ComposeOutcome Compose(const EnteredUtf8Record &entered, TAddressRecord &record)
{
    return ComposeFrom(entered, record);
}

}  // namespace kovirda

