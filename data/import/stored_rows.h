#pragma once
// The stored records whose rows an import refuses (no name or no telephone as the window shows
// them, the all-zero record "Kiírás" stores from empty edits among them), found by their texts
// as every export writes them. A replace keeps such a record where a row is exactly it, so that
// replacing with an unedited export changes nothing.

#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/common/row_source.h"
#include "storage/address_record.h"

namespace kovirda::data {

class StoredRows {
public:
    // Reads the records of `dataFile`; none when it is missing. I/O errors raise.
    explicit StoredRows(const std::string &dataFile);

    // The stored record whose export is exactly `row`'s five texts, or nullptr. Records alike
    // are handed out in turn, so that each of several copies keeps its own bytes.
    const TAddressRecord *Find(const SourceRow &row);

private:
    struct Alike {
        std::vector<TAddressRecord> Records;
        std::size_t Next = 0;
    };
    std::unordered_map<std::string, Alike> records_;
};

}  // namespace kovirda::data
