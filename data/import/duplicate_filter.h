#pragma once
// import --skip-duplicates: which composed records the data file holds already, or an earlier
// row of the same import gave. Records are the same as the user sees them (SameRecord,
// storage/same_record.h): the five fields as the window shows them; bytes past a text, which an
// older program may have left, make no difference.
//
// Memory stays bounded by the records, not their bytes: each stored record is 8 bytes in a
// sorted vector (40 bits of its RecordKey and its 24-bit record number; 80 MB for a file at the
// 10,129,640-record limit), and a hit is confirmed by reading that record back from the file.
// Each row taken is remembered by a 128-bit hash (about 50 bytes a row), which no two different
// records share in practice.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "storage/address_record.h"
#include "storage/data_file.h"

namespace kovirda::data {

class DuplicateFilter {
public:
    // Hashes the records `dataFile` holds now; a file that does not exist holds none. I/O
    // errors raise.
    explicit DuplicateFilter(const std::string &dataFile);

    // True when `record` is the same as a stored record or one taken earlier; otherwise it is
    // taken, and remembered.
    [[nodiscard]] bool Seen(const TAddressRecord &record);

private:
    [[nodiscard]] bool Stored(const TAddressRecord &record, std::uint64_t hash);

    struct PairHash {
        std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t> &hashes) const noexcept
        {
            return static_cast<std::size_t>(hashes.first);
        }
    };

    RecordFile file_;
    std::vector<std::uint64_t> stored_;  // hash's top 40 bits, then the record number, sorted
    std::unordered_set<std::pair<std::uint64_t, std::uint64_t>, PairHash> taken_;
};

}  // namespace kovirda::data
