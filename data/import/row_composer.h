#pragma once
// One row of any source becomes a record by the rule "Új adat" follows for the five edits; a
// row that cannot is refused with the message the user reads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data/common/row_source.h"
#include "rules/compose.h"
#include "storage/address_record.h"

namespace kovirda::data {

// What a refusal suggests about the whole input, for a closing hint.
enum class RefusalCause {
    Other,
    NotUtf8ButWindows1250,  // a field that is not UTF-8 but reads as Windows-1250
    SalaryWithFraction,     // "5475290.0": whole numbers written as decimals
    SalaryWithFiller,       // "350 000,50 Ft": money as Hungarian writes it, with fillér
};

struct ComposedRow {
    std::string Refusal;  // why the row is refused; empty when it was composed
    RefusalCause Cause = RefusalCause::Other;
    StoredTexts Stored{};  // when composed: what storing did to each text
    std::string PlainSalary;  // for SalaryWithFiller: the salary's whole forints alone ("350000")
};

// The digits of a salary grouped in threes by spaces, no-break spaces or points, with or without
// "Ft" or "HUF" after them ("350 000 Ft", "1.250.000"), written plainly ("350000"); nothing for
// any other text.
[[nodiscard]] std::optional<std::string> UngroupedSalary(std::string_view salary);

// A salary as Hungarian writes money: its whole forints in plain digits, and whether fillér
// other than ",00" follow them.
struct GroupedSalary {
    std::string Plain;
    bool Fraction = false;
};

// The digits of a salary grouped in threes by spaces, no-break spaces, narrow no-break spaces or
// points, or followed by "Ft" or "HUF", with or without a decimal comma and fillér after them
// ("350 000", "350 000,00 Ft", "1.250.000 HUF"); nothing for any other text.
[[nodiscard]] std::optional<GroupedSalary> ReadGroupedSalary(std::string_view salary);

class RowComposer {
public:
    // Name, city, address, phone, salary: the window's edits in their order.
    static constexpr std::size_t FieldCount = 5;
    // A field holds at most this many UTF-16 units; a longer one is refused, so that a row's
    // memory stays bounded. No stored text is a hundredth of it.
    static constexpr std::size_t MostCharacters = 32767;
    // The UTF-8 bytes worth keeping of a field: one more than any text within the limit takes.
    static constexpr std::size_t KeptBytes = 3 * MostCharacters + 1;

    // Composes `row` into `record`, which it first sets to zero bytes, and says what storing
    // did to its texts; or leaves `record` alone and says why the row is refused (the source's
    // own refusal first).
    [[nodiscard]] ComposedRow Compose(const SourceRow &row, TAddressRecord &record);
};

}  // namespace kovirda::data
