#pragma once
// Rows composed two ways, to be compared: read and composed one at a time, in turn, and through
// ComposeRows in pieces on the worker threads. Both give the refusals as the import reports
// them and, when no row is refused, the records' bytes.

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/compose_rows.h"
#include "data/csv_reader.h"
#include "data/record_spool.h"
#include "data/row_composer.h"
#include "tests/data/capture.h"

namespace kovirda::testing {

struct Composed {
    std::string errors;
    std::int64_t refused = 0;
    std::vector<std::string> records;  // their bytes, when no row is refused

    bool operator==(const Composed &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const Composed &composed)
{
    return out << "{" << composed.refused << " refused: " << composed.errors << "; "
               << composed.records.size() << " records}";
}

inline std::string Bytes(const TAddressRecord &record)
{
    return {reinterpret_cast<const char *>(&record), sizeof record};
}

// What the rows of `text` compose to when read and composed one at a time, in turn.
inline Composed OneAtATime(const std::string &text, char delimiter, std::int64_t line)
{
    PiecewiseSource source(text, 1 << 20);
    data::CsvReader reader(source, delimiter, data::RowComposer::FieldCount,
                           data::RowComposer::KeptBytes, data::RowOnLine(line));
    data::RowComposer composer;
    Composed composed;
    while (const data::CsvReader::Row *row = reader.Next()) {
        TAddressRecord record;
        const std::string refusal = composer.Compose(*row, record);
        if (refusal.empty()) {
            composed.records.push_back(Bytes(record));
        } else {
            composed.errors += "line " + std::to_string(row->Line) + ": " + refusal + "\n";
            ++composed.refused;
        }
    }
    if (composed.refused > 0)
        composed.records.clear();
    return composed;
}

// The same through ComposeRows: the first `held` bytes as if read already, the rest handed out
// `readPiece` bytes a read.
inline Composed InPieces(const std::string &text, std::size_t held, std::size_t readPiece,
                         char delimiter, std::int64_t line, const data::ComposeLayout &layout)
{
    PiecewiseSource rest(text.substr(held), readPiece);
    data::RecordSpool spool;
    CapturedOutput errors;
    Composed composed;
    composed.refused = data::ComposeRows(std::string_view(text).substr(0, held), rest, line,
                                         delimiter, spool, errors.Stream(), layout);
    composed.errors = errors.Text();
    if (composed.refused == 0) {
        spool.Replay([&](std::span<const TAddressRecord> batch) {
            for (const TAddressRecord &record : batch)
                composed.records.push_back(Bytes(record));
        });
    }
    return composed;
}

}  // namespace kovirda::testing
