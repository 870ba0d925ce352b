#pragma once
// The one rule by which five typed texts become a record. The window's "Új adat" and the data
// tool's import both compose through it; each words the outcome its own way.

#include <string_view>

#include "storage/address_record.h"

namespace kovirda {

// The five texts as typed, in UTF-8, in the order of the window's edits.
struct EnteredRecord {
    std::string_view Name, City, Address, Phone, Salary;
};

enum class ComposeOutcome { Composed, NameOrPhoneMissing };

// What the user is told when the name or the telephone is missing (UTF-8).
inline constexpr const char *NameAndPhoneRequired = "A név és a telefonszám mezőket megkell adni";

// Requires a name and a telephone, converts the salary (an empty one is 0; one that is not an
// integer raises ConvertError), then stores the four texts cut to their fields and sets Filled.
// Unless it returns Composed, `record` is left exactly as it was.
[[nodiscard]] ComposeOutcome Compose(const EnteredRecord &entered, TAddressRecord &record);

}  // namespace kovirda
