#pragma once
// What the import pipeline's unit tests share: a data file made of records given as bytes, and a
// journal holding the rows as composed records.

#include <memory>
#include <string>
#include <vector>

#include "data/import/write_journal.h"
#include "tests/support/record_buffer.h"
#include "tests/support/record_bytes.h"
#include "tests/support/temp_dir.h"

namespace kovirda::testing {

// A record as the import composes it: the texts (Windows-1250 bytes) and the salary, zeros past each.
inline std::string Person(std::string_view name, std::string_view phone, std::int32_t salary = 0,
                          std::string_view city = "Pécs")
{
    return RecordBytes(name, city, "Fő u. 1.", phone, salary);
}

// A nameless journal beside `dataFile` holding `records`.
inline std::unique_ptr<data::WriteJournal> JournalOf(const std::string &dataFile, const std::vector<std::string> &records)
{
    auto journal = std::make_unique<data::WriteJournal>(dataFile);
    for (const std::string &record : records)
        journal->Add(RecordOf(record));
    return journal;
}

inline std::string Joined(const std::vector<std::string> &records)
{
    std::string bytes;
    for (const std::string &record : records)
        bytes += record;
    return bytes;
}

}  // namespace kovirda::testing
