#pragma once
// Records as JSON Lines: one object a line, its texts as the window shows them, escaped as JSON
// requires (a quote, a backslash, every control character below U+0020).

#include <cstdint>
#include <string>
#include <string_view>

#include "data/common/output_stream.h"
#include "storage/address_record.h"

namespace kovirda::data {

class JsonLinesWriter {
public:
    explicit JsonLinesWriter(OutputStream &out) : out_(out) {}

    // {"index":N,"name":…,"city":…,"address":…,"phone":…,"salary":N}, `index` counted from 0.
    void WriteRecord(std::int64_t index, const TAddressRecord &record);

private:
    void AppendText(std::string_view key, std::string_view stored);

    OutputStream &out_;
    std::string line_;  // the line being written, kept for its room
};

}  // namespace kovirda::data
