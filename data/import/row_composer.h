#pragma once
// One CSV row becomes a record by the rule "Új adat" follows for the five edits; a row that
// cannot is refused with the message the user reads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/csv/csv_reader.h"
#include "rules/compose.h"
#include "storage/address_record.h"

namespace kovirda::data {

// What a refusal suggests about the whole input, for a closing hint.
enum class RefusalCause {
    Other,
    NotUtf8ButWindows1250,  // a field that is not UTF-8 but reads as Windows-1250
    SalaryWithFraction,     // "5475290.0": whole numbers written as decimals
};

// A row's five texts in UTF-8, and whether each was cut for being longer than a reader keeps.
struct RowTexts {
    std::array<std::string_view, 5> Texts;
    std::array<bool, 5> Cut{};
};

struct ComposedRow {
    std::string Refusal;  // why the row is refused; empty when it was composed
    RefusalCause Cause = RefusalCause::Other;
    StoredTexts Stored{};  // when composed: what storing did to each text
};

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
    // did to its texts; or leaves `record` alone and says why the row is refused.
    [[nodiscard]] ComposedRow Compose(const CsvReader::Row &row, TAddressRecord &record);
    // The same for five texts from elsewhere (a spreadsheet's cells).
    [[nodiscard]] ComposedRow Compose(const RowTexts &row, TAddressRecord &record);
};

// How the import reports a refused row: "line N: MESSAGE" and a line end.
[[nodiscard]] std::string RefusalReport(std::int64_t line, std::string_view message);

}  // namespace kovirda::data
