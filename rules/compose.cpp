#include "rules/compose.h"

#include <algorithm>
#include <string>

#include "rules/record_text.h"
#include "rules/str_to_int.h"

namespace kovirda {
namespace {

// The salary text in UTF-8, as the conversion reads it and quotes it. A short ASCII text (every
// real salary) is narrowed in place, with no heap allocation: the import composes millions.
std::string Utf8Of(const QString &text)
{
    std::string utf8;
    if (text.size() <= static_cast<qsizetype>(utf8.capacity()) &&
        std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; })) {
        utf8.resize(static_cast<std::size_t>(text.size()));
        std::transform(text.begin(), text.end(), utf8.begin(),
                       [](QChar c) { return static_cast<char>(c.unicode()); });
        return utf8;
    }
    return text.toStdString();
}

}  // namespace

ComposeOutcome Compose(const EnteredRecord &entered, TAddressRecord &record)
{
    if (entered.Name.isEmpty() || entered.Phone.isEmpty())
        return ComposeOutcome::NameOrPhoneMissing;
    // The salary is converted first, so a bad one leaves the record as it was.
    const std::int32_t salary =
        entered.Salary.isEmpty() ? 0 : StrToInt(Utf8Of(entered.Salary));
    StoreText(record.Name, entered.Name);
    StoreText(record.City, entered.City);
    StoreText(record.Address, entered.Address);
    StoreText(record.Phone, entered.Phone);
    record.Salary.Set(salary);
    record.Filled = 1;
    return ComposeOutcome::Composed;
}

}  // namespace kovirda
