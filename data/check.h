#pragma once
// `kovirda-data check`: what in the data file the window would show other than as it was
// stored, or could not reach. It reads the file and never writes.

#include <cstdint>
#include <string>
#include <vector>

#include "data/common/output_stream.h"
#include "storage/address_record.h"

namespace kovirda::data {

// What is wrong with one record's texts, a finding a line, without the record's number:
// a length byte above its field's capacity, a zero byte within a text, bytes Windows-1250
// leaves undefined within a text.
[[nodiscard]] std::vector<std::string> RecordFindings(const TAddressRecord &record);

// What is wrong with a file of `size` bytes as a whole: stray bytes after its last whole
// record, records past the last one a seek can reach.
[[nodiscard]] std::vector<std::string> FileFindings(std::int64_t size);

// The most findings written one by one; the rest are counted in "… and N more findings".
inline constexpr std::int64_t MostShownFindings = 100;

// Writes the record count, the findings (records numbered from 1, the first hundred) and a
// closing count of findings to `out`; returns 1 when there is a finding, 0 otherwise. I/O
// errors raise.
int Check(const std::string &dataFile, OutputStream &out);

}  // namespace kovirda::data
