#include "data/import/record_changes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <xxhash.h>

#include "data/import/write_journal.h"
#include "storage/same_record.h"

namespace kovirda::data {
namespace {

constexpr int PlaceBits = 18;  // a place in the middle: MatchedWindow is 2^18
static_assert(MatchedWindow == std::int64_t{1} << PlaceBits);

// The record's key, 46 bits of it (two different records share them once in 7e13 pairs), above
// its place among the records between.
std::uint64_t Entry(const TAddressRecord &record, std::size_t place)
{
    return (RecordKey(record) >> PlaceBits << PlaceBits) | place;
}

// Reads the file's records at `index`, as many as `wanted` and the file has, into `old`.
std::span<const TAddressRecord> StoredAt(RecordFile &file, std::int64_t stored, std::int64_t index,
                                         std::size_t wanted, std::vector<TAddressRecord> &old)
{
    old.resize(std::min<std::size_t>(wanted, static_cast<std::size_t>(std::max<std::int64_t>(stored - index, 0))));
    if (old.empty())
        return {};
    file.Seek(static_cast<std::int32_t>(index));
    return std::span<const TAddressRecord>(old).first(file.ReadRecords(old));
}

// The records between the common start and end: their keys, and where they begin.
struct Middle {
    std::vector<std::uint64_t> Old, New;              // each record's Entry
    std::vector<std::uint64_t> OldPerson, NewPerson;  // PersonKey
    std::int64_t From = 0;
};

bool SamePersonKey(std::uint64_t a, std::uint64_t b)
{
    return (a >> 32) == (b >> 32) || (a & 0xFFFFFFFFu) == (b & 0xFFFFFFFFu);
}

// Matches the records between by content: those matched in order (the longest run increasing on
// both sides) are kept, the other matched ones moved; between two kept ones, the records left on
// both sides pair up as changed, and the rest are removed or added.
void ByContent(Middle &middle, std::size_t a, std::size_t b, Comparison &result, bool list)
{
    std::vector<std::int32_t> partner(b, -1);  // each new record's old one
    std::vector<bool> oldMatched(a);
    {
        // Sorted, the k-th record of a content on one side meets the k-th of it on the other.
        std::vector<std::uint64_t> olds = std::move(middle.Old), news = std::move(middle.New);
        std::sort(olds.begin(), olds.end());
        std::sort(news.begin(), news.end());
        constexpr std::uint64_t Place = (std::uint64_t{1} << PlaceBits) - 1;
        for (std::size_t i = 0, j = 0; i < a && j < b;) {
            const std::uint64_t o = olds[i] >> PlaceBits, n = news[j] >> PlaceBits;
            if (o < n) {
                ++i;
            } else if (n < o) {
                ++j;
            } else {
                const auto oldAt = static_cast<std::int32_t>(olds[i++] & Place);
                partner[news[j++] & Place] = oldAt;
                oldMatched[static_cast<std::size_t>(oldAt)] = true;
            }
        }
    }
    // The longest run of matched records whose old places increase with the new ones.
    std::vector<std::int32_t> tails, before(b, -1);
    for (std::size_t j = 0; j < b; ++j) {
        if (partner[j] < 0)
            continue;
        const auto at = std::lower_bound(tails.begin(), tails.end(), partner[j],
                                         [&](std::int32_t tail, std::int32_t value) { return partner[static_cast<std::size_t>(tail)] < value; });
        before[j] = at == tails.begin() ? -1 : *(at - 1);
        if (at == tails.end())
            tails.push_back(static_cast<std::int32_t>(j));
        else
            *at = static_cast<std::int32_t>(j);
    }
    std::vector<bool> inOrder(b);
    for (std::int32_t j = tails.empty() ? -1 : tails.back(); j >= 0; j = before[static_cast<std::size_t>(j)])
        inOrder[static_cast<std::size_t>(j)] = true;
    before = {};

    const auto oldAt = [&](std::size_t i) { return middle.From + static_cast<std::int64_t>(i); };
    std::vector<Change> listed;
    std::size_t fromOld = 0, fromNew = 0;
    const auto gap = [&](std::size_t toOld, std::size_t toNew) {
        std::size_t i = fromOld, j = fromNew;
        const auto nextOld = [&] { while (i < toOld && oldMatched[i]) ++i; return i < toOld; };
        const auto nextNew = [&] { while (j < toNew && partner[j] >= 0) ++j; return j < toNew; };
        const std::int64_t place = oldAt(fromNew);
        while (true) {
            const bool o = nextOld(), n = nextNew();
            if (o && n && SamePersonKey(middle.OldPerson[i], middle.NewPerson[j])) {
                ++result.Counts.Changed;
                if (list)
                    listed.push_back({Change::Kind::Changed, oldAt(i), oldAt(j)});
                ++i, ++j;
            } else if (o && n) {  // another person in the same place
                result.Counts.Removed += 1, result.Counts.Added += 1;
                if (list) {
                    listed.push_back({Change::Kind::Removed, oldAt(i), place});
                    listed.push_back({Change::Kind::Added, -1, oldAt(j)});
                }
                ++i, ++j;
            } else if (o) {
                ++result.Counts.Removed;
                if (list)
                    listed.push_back({Change::Kind::Removed, oldAt(i), place});  // New: where it was, for the order
                ++i;
            } else if (n) {
                ++result.Counts.Added;
                if (list)
                    listed.push_back({Change::Kind::Added, -1, oldAt(j)});
                ++j;
            } else {
                break;
            }
        }
    };
    for (std::size_t j = 0; j < b; ++j) {
        if (partner[j] < 0)
            continue;
        if (!inOrder[j]) {
            ++result.Counts.Moved;
            if (list)
                listed.push_back({Change::Kind::Moved, oldAt(static_cast<std::size_t>(partner[j])), oldAt(j)});
            continue;
        }
        gap(static_cast<std::size_t>(partner[j]), j);
        ++result.Counts.Kept;
        fromOld = static_cast<std::size_t>(partner[j]) + 1;
        fromNew = j + 1;
    }
    gap(a, b);
    if (list) {
        std::stable_sort(listed.begin(), listed.end(), [](const Change &x, const Change &y) { return x.New < y.New; });
        for (Change &change : listed) {
            if (change.What == Change::Kind::Removed)
                change.New = -1;
            result.Listed.push_back(change);
        }
    }
}

}  // namespace

struct FileDigest::State {
    XXH3_state_t *Xxh3 = XXH3_createState();
    ~State() { XXH3_freeState(Xxh3); }
};

FileDigest::FileDigest() : state_(std::make_unique<State>())
{
    if (!state_->Xxh3)
        throw std::bad_alloc();
    XXH3_64bits_reset(state_->Xxh3);
}

FileDigest::~FileDigest() = default;

void FileDigest::Add(const char *bytes, std::size_t size)
{
    if (size > 0)
        XXH3_64bits_update(state_->Xxh3, bytes, size);
}

std::uint64_t FileDigest::Value() const
{
    return XXH3_64bits_digest(state_->Xxh3);
}

std::uint64_t DigestOf(RecordFile &file)
{
    FileDigest digest;
    std::vector<char> buffer(256 * 1024);
    for (std::int64_t at = 0;;) {
        const std::size_t got = file.ReadBytesAt(at, buffer.data(), buffer.size());
        digest.Add(buffer.data(), got);
        at += static_cast<std::int64_t>(got);
        if (got < buffer.size())
            return digest.Value();
    }
}

// The records of `records` from `offset`, as many as `size` and it holds.
std::span<const TAddressRecord> Slice(std::span<const TAddressRecord> records, std::int64_t offset, std::int64_t size)
{
    if (offset < 0 || offset >= static_cast<std::int64_t>(records.size()) || size <= 0)
        return {};
    return records.subspan(static_cast<std::size_t>(offset),
                           static_cast<std::size_t>(std::min<std::int64_t>(size, static_cast<std::int64_t>(records.size()) - offset)));
}

// What the first pass learns beside the ends: each record compared with the one at its place,
// counted up to the last record unlike the one at the same distance from the end.
struct PlaceCounts {
    RecordCounts Upto;  // the records [0, LastUnlike]
    RecordCounts Running;
};

// The first pass: how many records are alike at the start and at the end, each side's against
// the other's at the same distance from it, which stay byte for byte, and what the file will
// hold; nothing is kept but the runs that stay. Each piece of the file is read once where the
// records at the same place and those at the same distance from the end lie close.
void Ends(RecordFile &file, WriteJournal *journal, std::int64_t stored, Comparison &result, std::int64_t &start,
          std::int64_t &end, PlaceCounts &place)
{
    const std::int64_t count = journal ? journal->Count() : 0;
    const std::int64_t shift = stored - count;  // the old record at the same distance from the end
    FileDigest digest;
    bool alike = true;
    std::int64_t index = 0, lastUnlike = -1, runFrom = -1;
    std::vector<TAddressRecord> old, fromEnd;
    const auto endRun = [&](std::int64_t at) {
        if (runFrom >= 0 && result.Unchanged.size() < MostUnchangedRuns)
            result.Unchanged.push_back({runFrom, at});
        runFrom = -1;
    };
    if (journal) {
        journal->Replay([&](std::span<const TAddressRecord> records) {
            const auto size = static_cast<std::int64_t>(records.size());
            const std::int64_t endFrom = std::max<std::int64_t>(index + shift, 0);  // the old index of endThere[0]
            const std::int64_t upTo = index + shift + size;
            std::span<const TAddressRecord> there, endThere;
            const std::int64_t low = std::min(index, endFrom), high = std::max(index + size, upTo);
            if (high - low <= 2 * size) {
                const std::span<const TAddressRecord> read =
                    StoredAt(file, stored, low, static_cast<std::size_t>(high - low), old);
                there = Slice(read, index - low, size);
                endThere = Slice(read, endFrom - low, upTo - endFrom);
            } else {
                there = StoredAt(file, stored, index, records.size(), old);
                endThere = upTo > endFrom ? StoredAt(file, stored, endFrom, static_cast<std::size_t>(upTo - endFrom), fromEnd)
                                          : std::span<const TAddressRecord>();
            }
            digest.Add(reinterpret_cast<const char *>(records.data()), records.size_bytes());
            for (std::size_t i = 0; i < records.size(); ++i) {
                const std::int64_t at = index + static_cast<std::int64_t>(i);
                const bool present = i < there.size();
                // Bytes alike are the same record: told by one memcmp, where most records are.
                const bool identical = present && std::memcmp(&records[i], &there[i], RecordSize) == 0;
                const bool same = identical || (present && SameRecord(records[i], there[i]));
                if (identical) {
                    if (runFrom < 0)
                        runFrom = at;
                } else {
                    result.Identical = false;
                    endRun(at);
                }
                if (alike && !same) {
                    alike = false;
                    start = at;
                }
                if (same)
                    ++place.Running.Kept;
                else if (present && SamePerson(records[i], there[i]))
                    ++place.Running.Changed;
                else if (present)
                    ++place.Running.Removed, ++place.Running.Added;
                const std::int64_t j = at + shift - endFrom;
                const bool endPresent = j >= 0 && j < static_cast<std::int64_t>(endThere.size());
                const TAddressRecord *endRecord = endPresent ? &endThere[static_cast<std::size_t>(j)] : nullptr;
                // As many records as before: the one at the same distance from the end is the one
                // at the same place, already compared.
                const bool endIsThere = present && endRecord == &there[i];
                const bool endSame = endIsThere ? same
                                                : endRecord && (std::memcmp(&records[i], endRecord, RecordSize) == 0 ||
                                                                SameRecord(records[i], *endRecord));
                if (!endSame) {
                    lastUnlike = at;
                    place.Upto = place.Running;
                }
                // The same record keeps its telephone: none lost its zeros.
                if (present && !same && PhoneLostItsZeros(there[i], records[i]))
                    result.PhoneFixes.push_back({at, at});
                else if (endRecord && !endSame && !endIsThere && PhoneLostItsZeros(*endRecord, records[i]))
                    result.PhoneFixes.push_back({at, at + shift});
            }
            index += static_cast<std::int64_t>(records.size());
        });
    }
    endRun(index);
    if (alike)
        start = std::min(index, stored);
    end = std::min(count - (lastUnlike + 1), std::min(count, stored) - start);
    result.Identical = result.Identical && index == stored;
    result.NewDigest = digest.Value();
    result.NewSize = index * std::int64_t{RecordSize};
}

// Where more records lie between than matching may hold: each compared with the one at its place.
void ByPlace(RecordFile &file, WriteJournal *journal, std::int64_t stored, std::int64_t from, std::int64_t a,
             std::int64_t b, Comparison &result, bool list)
{
    const std::int64_t both = std::min(a, b);
    std::vector<TAddressRecord> old;
    std::int64_t index = 0;
    const auto add = [&](Change::Kind kind, std::int64_t o, std::int64_t n) {
        if (list)
            result.Listed.push_back({kind, o, n});
    };
    if (journal && both > 0) {
        journal->Replay([&](std::span<const TAddressRecord> records) {
            const std::int64_t first = std::max(index, from), last = std::min(index + static_cast<std::int64_t>(records.size()), from + both);
            if (first < last) {
                const std::span<const TAddressRecord> there = StoredAt(file, stored, first, static_cast<std::size_t>(last - first), old);
                for (std::int64_t at = first; at < last && static_cast<std::size_t>(at - first) < there.size(); ++at) {
                    const TAddressRecord &now = records[static_cast<std::size_t>(at - index)];
                    const TAddressRecord &was = there[static_cast<std::size_t>(at - first)];
                    if (SameRecord(now, was)) {
                        ++result.Counts.Kept;
                    } else if (SamePerson(now, was)) {
                        ++result.Counts.Changed;
                        add(Change::Kind::Changed, at, at);
                    } else {
                        ++result.Counts.Removed, ++result.Counts.Added;
                        add(Change::Kind::Removed, at, -1);
                        add(Change::Kind::Added, -1, at);
                    }
                }
            }
            index += static_cast<std::int64_t>(records.size());
        });
    }
    result.Counts.Added += b - both;
    result.Counts.Removed += a - both;
    for (std::int64_t i = both; i < a; ++i)
        add(Change::Kind::Removed, from + i, -1);
    for (std::int64_t j = both; j < b; ++j)
        add(Change::Kind::Added, -1, from + j);
}

Comparison CompareRecords(RecordFile &file, WriteJournal *journal, bool list)
{
    Comparison result;
    const std::int64_t stored = file.IsOpen() ? file.RecordCount() : 0;
    const std::int64_t size = file.IsOpen() ? file.Size() : 0;
    result.Identical = size == stored * std::int64_t{RecordSize};
    std::int64_t start = 0, end = 0;
    PlaceCounts place;
    Ends(file, journal, stored, result, start, end, place);
    const std::int64_t count = journal ? journal->Count() : 0;
    const std::int64_t a = stored - start - end, b = count - start - end;
    result.Counts.Kept = start + end;
    if (a > MatchedWindow || b > MatchedWindow) {
        if (list || stored < count) {
            ByPlace(file, journal, stored, start, a, b, result, list);
            return result;
        }
        // With no more new records than old, the records between are [start, LastUnlike], whose
        // counts the first pass kept: those before `start` are all alike.
        const std::int64_t both = std::min(a, b);
        if (both > 0) {
            result.Counts.Kept += place.Upto.Kept - start;
            result.Counts.Changed += place.Upto.Changed;
            result.Counts.Added += place.Upto.Added;
            result.Counts.Removed += place.Upto.Removed;
        }
        result.Counts.Added += b - both;
        result.Counts.Removed += a - both;
        return result;
    }
    // The records between, held by their keys.
    Middle middle;
    middle.From = start;
    std::vector<TAddressRecord> old;
    for (std::int64_t at = start; at < start + a;) {
        const std::span<const TAddressRecord> there =
            StoredAt(file, stored, at, static_cast<std::size_t>(std::min<std::int64_t>(start + a - at, 512)), old);
        if (there.empty())
            break;
        for (const TAddressRecord &record : there) {
            middle.Old.push_back(Entry(record, middle.Old.size()));
            middle.OldPerson.push_back(PersonKey(record));
        }
        at += static_cast<std::int64_t>(there.size());
    }
    if (journal && b > 0) {
        std::int64_t index = 0;
        journal->Replay([&](std::span<const TAddressRecord> records) {
            for (const TAddressRecord &record : records) {
                if (index >= start && index < start + b) {
                    middle.New.push_back(Entry(record, middle.New.size()));
                    middle.NewPerson.push_back(PersonKey(record));
                }
                ++index;
            }
        });
    }
    const std::size_t oldCount = middle.Old.size(), newCount = middle.New.size();
    ByContent(middle, oldCount, newCount, result, list);
    return result;
}

}  // namespace kovirda::data
