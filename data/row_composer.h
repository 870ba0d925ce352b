#pragma once
// One row, of CSV or of a worksheet, becomes a record by the rule "Új adat" follows for the
// five edits; a row that cannot is refused with the message the user reads.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/csv_reader.h"
#include "storage/address_record.h"

namespace kovirda::data {

// A row's five texts in UTF-8, and whether each was cut for being longer than a reader keeps.
struct RowTexts {
    std::array<std::string_view, 5> Texts;
    std::array<bool, 5> Cut{};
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

    // Composes `row` into `record`, which it first sets to zero bytes, and returns an empty
    // string; or leaves `record` alone and returns why the row is refused.
    [[nodiscard]] std::string Compose(const CsvReader::Row &row, TAddressRecord &record);
    [[nodiscard]] std::string Compose(const RowTexts &row, TAddressRecord &record);
};

// How the import reports a refused row: "line N: MESSAGE" and a line end.
[[nodiscard]] std::string RefusalReport(std::int64_t line, std::string_view message);

}  // namespace kovirda::data
