#pragma once
// Records read and written a batch at a time: 512 records (108 KiB) a system call, small enough
// to stay in the processor's cache while they are written out, and the same memory for ten
// records as for ten million.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "storage/address_record.h"
#include "storage/data_file.h"
#include "storage/io_error.h"

namespace kovirda::data {

inline constexpr std::size_t BatchRecords = 512;

// Calls visit(firstIndex, records) for the first `count` records of `file`, from its position,
// a batch at a time, in order. A file that ends sooner is "Read beyond end of file".
template <typename Visit>
void ForEachBatch(RecordFile &file, std::int64_t count, Visit &&visit)
{
    std::vector<TAddressRecord> batch(BatchRecords);
    std::int64_t index = 0;
    while (index < count) {
        const auto wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(count - index, static_cast<std::int64_t>(batch.size())));
        const std::size_t got = file.ReadRecords({batch.data(), wanted});
        if (got == 0)
            throw IoError(IoCode::ReadBeyondEnd);
        visit(index, std::span<const TAddressRecord>(batch.data(), got));
        index += static_cast<std::int64_t>(got);
    }
}

// The same a record at a time: visit(index, record).
template <typename Visit>
void ForEachRecord(RecordFile &file, std::int64_t count, Visit &&visit)
{
    ForEachBatch(file, count, [&](std::int64_t first, std::span<const TAddressRecord> records) {
        for (std::size_t i = 0; i < records.size(); ++i)
            visit(first + static_cast<std::int64_t>(i), records[i]);
    });
}

}  // namespace kovirda::data
