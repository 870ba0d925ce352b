/*
 * Tells whether a record is already in the data file or was passed in before. Stored records are
 * kept as sorted 64-bit entries, part hash and part record number; a matching hash is confirmed by
 * reading the record itself. Records that are not in the file are remembered by their hashes
 * alone.
 */
#include "data/import/duplicate_filter.h"

#include <algorithm>

#include "data/common/each_record.h"
#include "storage/same_record.h"
#include "system/io_error.h"

namespace kovirda::data {
namespace {

constexpr int NumberBits = 24;  // 16,777,216 records: past every one a seek can reach
constexpr std::uint64_t NumberMask = (std::uint64_t{1} << NumberBits) - 1;

}  // namespace

DuplicateFilter::DuplicateFilter(const std::string &dataFile)
{
    try {
        file_.OpenReadOnly(dataFile);
    } catch (const IoError &error) {
        if (error.Code() != IoCode::FileNotFound)
            throw;
        // With `stored_` empty, Stored finds no entry and never reads the unopened file.
        return;  // no file yet: nothing stored
    }
    // Records past a seek's reach cannot be appended after anyway: the import refuses then.
    const std::int64_t count = std::min<std::int64_t>(file_.RecordCount(), std::int64_t{1} << NumberBits);
    stored_.reserve(static_cast<std::size_t>(count));
    ForEachRecord(file_, count, [&](std::int64_t index, const TAddressRecord &record) {
        // The upper 40 bits come from the hash, the lower 24 hold the index: key
        // 0xABCDEF0123456789 at index 5 becomes 0xABCDEF0123000005.
        stored_.push_back((RecordKey(record) & ~NumberMask) | static_cast<std::uint64_t>(index));
    });
    std::sort(stored_.begin(), stored_.end());
}

bool DuplicateFilter::Stored(const TAddressRecord &record, std::uint64_t hash)
{
    // With its low bits zero the key sorts before or level with each entry of the same hash part,
    // so lower_bound lands on the first of them.
    const std::uint64_t key = hash & ~NumberMask;
    for (auto at = std::lower_bound(stored_.begin(), stored_.end(), key);
         at != stored_.end() && (*at & ~NumberMask) == key; ++at) {
        TAddressRecord there;
        const std::int64_t offset = static_cast<std::int64_t>(*at & NumberMask) * std::int64_t{sizeof there};
        if (file_.ReadBytesAt(offset, reinterpret_cast<char *>(&there), sizeof there) == sizeof there &&
            SameRecord(there, record))
            return true;
    }
    return false;
}

bool DuplicateFilter::Seen(const TAddressRecord &record)
{
    const std::uint64_t hash = RecordKey(record);
    if (Stored(record, hash))
        return true;
    // The insertion both asks and remembers: it succeeds for a new record, giving false, and fails
    // for a repeated one.
    return !taken_.emplace(hash, RecordKey(record, 1)).second;
}

}  // namespace kovirda::data
