#pragma once
// The one rule by which five typed texts become a record. The window's "Új adat" and the data
// tool's import both compose through it; each words the outcome its own way.

#include <QString>
#include <string_view>

#include "storage/address_record.h"

namespace kovirda {

// The five texts as typed, in the order of the window's edits.
struct EnteredRecord {
    QString Name, City, Address, Phone, Salary;
};

// The same five texts in UTF-8, as the data tool reads them from a row.
struct EnteredUtf8Record {
    std::string_view Name, City, Address, Phone, Salary;
};

enum class ComposeOutcome { Composed, NameOrPhoneMissing };

// What the user is told when the name or the telephone is missing (UTF-8).
inline constexpr const char *NameAndPhoneRequired = "A név és a telefonszám mezőket megkell adni";

// Requires a name and a telephone, converts the salary (an empty one is 0; one that is not an
// integer raises ConvertError), then stores the four texts cut to their fields and sets Filled.
// Unless it returns Composed, `record` is left exactly as it was.
[[nodiscard]] ComposeOutcome Compose(const EnteredRecord &entered, TAddressRecord &record);
// The same rule, step for step, for texts in UTF-8.
[[nodiscard]] ComposeOutcome Compose(const EnteredUtf8Record &entered, TAddressRecord &record);

}  // namespace kovirda
