#pragma once
// Composed records held aside until every row has been composed: a nameless file in the
// temporary folder ($TMPDIR, or /tmp), so that a refused row leaves the data file untouched and
// memory does not grow with the input. A composed record is mostly zero bytes, so it is kept
// packed: each text's length and bytes, then the salary and the bytes after it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/address_record.h"

namespace kovirda::data {

// A record packed for the spool, `out` having room for PackedRecordRoom bytes: the packed
// size. Any record packs and unpacks to itself.
inline constexpr std::size_t PackedRecordRoom = 1 + RecordSize;
// What packing may write, and unpacking read, past a packed record: texts move sixteen bytes
// at a time.
inline constexpr std::size_t PackSpill = 16;
std::size_t PackRecord(const TAddressRecord &record, char *out);
// The same for a record with nothing but zero bytes past each text, as a record composed from
// zero bytes is; `out` has room for PackedRecordRoom + PackSpill bytes.
std::size_t PackComposed(const TAddressRecord &record, char *out);
// Unpacks the record at `in` (which holds its packed size and PackSpill bytes more) and returns
// its size.
std::size_t UnpackRecord(const char *in, TAddressRecord &record);

class RecordSpool {
public:
    RecordSpool();
    RecordSpool(const RecordSpool &) = delete;
    RecordSpool &operator=(const RecordSpool &) = delete;
    ~RecordSpool();

    void Add(const TAddressRecord &record);
    // Adds `records` records packed one after another by PackRecord.
    void AddPacked(std::string_view packed, std::int64_t records);
    [[nodiscard]] std::int64_t Count() const { return count_; }

    // Records a batch: about 850 KiB, few enough system calls to write them at speed.
    static constexpr std::size_t ReplayRecords = 4096;

    // Hands every record added back in order, a batch of at most ReplayRecords at a time.
    void Replay(const std::function<void(std::span<const TAddressRecord>)> &take);

private:
    void WriteHeld();
    // Moves the held bytes from `from` on to the start and reads on; returns what is held.
    std::size_t Refill(std::size_t from, std::size_t held);

    static constexpr std::size_t BufferSize = 256 * 1024;

    std::string folder_;
    int fd_ = -1;
    std::unique_ptr<char[]> buffer_;
    std::size_t held_ = 0;
    std::int64_t count_ = 0;
};

}  // namespace kovirda::data
