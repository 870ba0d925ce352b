#pragma once
// The one rule by which five typed texts become a record. The window's "Új adat" and the data
// tool's import both compose through it; each words the outcome its own way.

#include <array>
#include <string_view>

#include "rules/record_text.h"
#include "storage/address_record.h"

namespace kovirda {

// The five texts as typed, in UTF-8, in the order of the window's edits.
struct EnteredRecord {
    std::string_view Name, City, Address, Phone, Salary;
};

enum class ComposeOutcome { Composed, NameOrPhoneMissing };

// What the user is told when the name or the telephone is missing (UTF-8).
inline constexpr const char *NameAndPhoneRequired = "A név és a telefonszám mezőket megkell adni";

// What storing did to the name, city, address and phone, in that order.
using StoredTexts = std::array<StoredText, 4>;

// Requires a name and a telephone, converts the salary (an empty one is 0; one that is not an
// integer raises ConvertError), then stores the four texts cut to their fields and sets Filled.
// Unless it returns Composed, `record` is left exactly as it was. When composed, `stored` (if
// given) says what storing did to each text.
[[nodiscard]] ComposeOutcome Compose(const EnteredRecord &entered, TAddressRecord &record,
                                     StoredTexts *stored = nullptr);

}  // namespace kovirda
