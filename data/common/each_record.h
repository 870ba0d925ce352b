#pragma once
// Every record of the data file, read a few hundred at a time: 512 records (108 KiB) a system
// call, and the same memory for ten records as for ten million.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "data/common/progress.h"
#include "storage/address_record.h"
#include "storage/data_file.h"
#include "system/io_error.h"

namespace kovirda::data {

// Calls visit(first, records) for the first `count` records of `file`, from its position, a
// batch at a time in order, `first` being the index of the batch's first record, counting them
// into `progress`. A file that ends sooner is "Read beyond end of file".
template <typename Visit>
void ForEachBatch(RecordFile &file, std::int64_t count, Progress &progress, Visit &&visit)
{
    std::vector<TAddressRecord> records(512);
    for (std::int64_t index = 0; index < count;) {
        const auto wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(count - index, static_cast<std::int64_t>(records.size())));
        const std::size_t got = file.ReadRecords({records.data(), wanted});
        if (got == 0)
            throw IoError(IoCode::ReadBeyondEnd);
        visit(index, std::span<const TAddressRecord>(records.data(), got));
        index += static_cast<std::int64_t>(got);
        progress.Advance(static_cast<std::int64_t>(got));
    }
}

// Calls visit(index, record) for each of the same records.
template <typename Visit>
void ForEachRecord(RecordFile &file, std::int64_t count, Progress &progress, Visit &&visit)
{
    ForEachBatch(file, count, progress, [&](std::int64_t first, std::span<const TAddressRecord> records) {
        for (const TAddressRecord &record : records)
            visit(first++, record);
    });
}

// The same, showing no progress.
template <typename Visit>
void ForEachRecord(RecordFile &file, std::int64_t count, Visit &&visit)
{
    Progress none;
    ForEachRecord(file, count, none, visit);
}

}  // namespace kovirda::data
