#pragma once
// Composed records held aside until every row has been composed: a nameless file in the
// temporary folder ($TMPDIR, or /tmp), so that a refused row leaves the data file untouched and
// memory does not grow with the input. A composed record is mostly zero bytes, so it is kept
// packed: each text's length and characters, then the salary and the bytes after it; a record
// with anything but zero bytes past a text is kept whole.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "storage/address_record.h"

namespace kovirda::data {

class RecordSpool {
public:
    RecordSpool();
    RecordSpool(const RecordSpool &) = delete;
    RecordSpool &operator=(const RecordSpool &) = delete;
    ~RecordSpool();

    void Add(const TAddressRecord &record);
    [[nodiscard]] std::int64_t Count() const { return count_; }

    // Hands every record added back in order, a few hundred at a time.
    void Replay(const std::function<void(std::span<const TAddressRecord>)> &take);

private:
    void WriteHeld();

    std::string place_;  // the temporary folder, for error texts
    int fd_ = -1;
    std::unique_ptr<char[]> held_;  // packed records not yet written
    std::size_t used_ = 0;
    std::int64_t count_ = 0;
};

}  // namespace kovirda::data
