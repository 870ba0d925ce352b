#include "data/import/duplicate_filter.h"

#include <algorithm>
#include <cstring>

#include "data/common/each_record.h"
#include "system/io_error.h"

namespace kovirda::data {
namespace {

constexpr int NumberBits = 24;  // 16,777,216 records: past every one a seek can reach
constexpr std::uint64_t NumberMask = (std::uint64_t{1} << NumberBits) - 1;

// splitmix64's finaliser: every bit of the input reaches every bit of the output.
std::uint64_t Mixed(std::uint64_t x)
{
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

// The record's bytes, eight at a time, folded into 64 bits; `seed` gives independent hashes.
std::uint64_t HashOf(const TAddressRecord &record, std::uint64_t seed)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(&record);
    std::uint64_t hash = Mixed(seed);
    std::size_t at = 0;
    for (; at + 8 <= sizeof record; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        hash = Mixed(hash ^ word);
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, bytes + at, sizeof record - at);
    return Mixed(hash ^ tail ^ (std::uint64_t{sizeof record} << 56));
}

}  // namespace

DuplicateFilter::DuplicateFilter(const std::string &dataFile)
{
    try {
        file_.OpenReadOnly(dataFile);
    } catch (const IoError &error) {
        if (error.Code() != IoCode::FileNotFound)
            throw;
        return;  // no file yet: nothing stored
    }
    // Records past a seek's reach cannot be appended after anyway: the import refuses then.
    const std::int64_t count = std::min<std::int64_t>(file_.RecordCount(), std::int64_t{1} << NumberBits);
    stored_.reserve(static_cast<std::size_t>(count));
    ForEachRecord(file_, count, [&](std::int64_t index, const TAddressRecord &record) {
        stored_.push_back((HashOf(record, 1) & ~NumberMask) | static_cast<std::uint64_t>(index));
    });
    std::sort(stored_.begin(), stored_.end());
}

bool DuplicateFilter::Stored(const TAddressRecord &record, std::uint64_t hash)
{
    const std::uint64_t key = hash & ~NumberMask;
    for (auto at = std::lower_bound(stored_.begin(), stored_.end(), key);
         at != stored_.end() && (*at & ~NumberMask) == key; ++at) {
        TAddressRecord there;
        const std::int64_t offset = static_cast<std::int64_t>(*at & NumberMask) * std::int64_t{sizeof there};
        if (file_.ReadBytesAt(offset, reinterpret_cast<char *>(&there), sizeof there) == sizeof there &&
            std::memcmp(&there, &record, sizeof there) == 0)
            return true;
    }
    return false;
}

bool DuplicateFilter::Seen(const TAddressRecord &record)
{
    const std::uint64_t hash = HashOf(record, 1);
    if (Stored(record, hash))
        return true;
    return !taken_.emplace(hash, HashOf(record, 2)).second;
}

}  // namespace kovirda::data
