#include "rules/compose.h"

#include <cstdint>

#include "rules/record_text.h"
#include "rules/str_to_int.h"

namespace kovirda {

ComposeOutcome Compose(const EnteredRecord &entered, TAddressRecord &record, StoredTexts *stored)
{
    if (entered.Name.empty() || entered.Phone.empty())
        return ComposeOutcome::NameOrPhoneMissing;
    // The salary is converted first, so a bad one leaves the record as it was.
    const std::int32_t salary = entered.Salary.empty() ? 0 : StrToInt(entered.Salary);
    const StoredTexts texts = {StoreText(record.Name, entered.Name), StoreText(record.City, entered.City),
                               StoreText(record.Address, entered.Address),
                               StoreText(record.Phone, entered.Phone)};
    if (stored)
        *stored = texts;
    record.Salary.Set(salary);
    record.Filled = 1;
    return ComposeOutcome::Composed;
}

}  // namespace kovirda
