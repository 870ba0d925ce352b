#pragma once
// Records as JSON Lines: one object a line, its texts as the window shows them, escaped as JSON
// requires (a quote, a backslash, every control character below U+0020).

#include <cstdint>
#include <span>
#include <string_view>

#include "data/output_stream.h"
#include "data/shown_utf8.h"
#include "storage/address_record.h"

namespace kovirda::data {

class JsonLinesWriter {
public:
    explicit JsonLinesWriter(OutputStream &out);

    // {"index":N,"name":…,"city":…,"address":…,"phone":…,"salary":N}, `index` counted from 0.
    void WriteRecord(std::int64_t index, const TAddressRecord &record);
    // Many records in order, the first of them numbered `firstIndex`.
    void WriteRecords(std::int64_t firstIndex, std::span<const TAddressRecord> records);

private:
    // `record` must be followed by ShownUtf8::ReadAhead readable bytes.
    void WriteLine(std::int64_t index, const TAddressRecord &record);
    char *WriteText(std::string_view key, std::string_view stored, char *out) const;
    char *WriteEscaped(std::string_view shown, char *out) const;

    OutputStream &out_;
    ShownUtf8 utf8_;
};

}  // namespace kovirda::data
