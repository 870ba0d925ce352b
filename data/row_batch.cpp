/*
 * Copies rows into shared buffers and composes them later in one pass. Add appends a row's header,
 * spans and bytes, At rebuilds the row from those, and Compose feeds each one to the composer.
 * Compose adds to Packed and RefusedCount without resetting them, so Clear must come before a
 * batch is filled again.
 */
#include "data/row_batch.h"

#include <cstring>

#include "data/record_spool.h"

namespace kovirda::data {

RowBatch::RowBatch()
    : Refusals(MostRows), Packed(MostRows * PackedRecordRoom, '\0'), rows_(MostRows),
      spans_(MostRows * RowComposer::FieldCount), bytes_(MostBytes + CsvReader::ReadAhead)
{
    Clear();
}

void RowBatch::Clear()
{
    rows_.clear();
    spans_.clear();
    used_ = 0;
    Packed.clear();
    RefusedCount = 0;
}

void RowBatch::Add(const CsvReader::Row &row)
{
    const std::string_view stored = row.Stored();
    // Both offsets are taken before this row's spans and bytes go in, so they mark where it
    // starts; pointers would dangle when a buffer grows.
    rows_.push_back({row.Line, row.FieldCount, row.Problem, spans_.size(), row.Kept(), used_});
    spans_.insert(spans_.end(), row.Spans(), row.Spans() + row.Kept());
    if (bytes_.size() < used_ + stored.size() + CsvReader::ReadAhead)
        bytes_.resize(used_ + stored.size() + CsvReader::ReadAhead);  // a row past MostBytes
    std::memcpy(bytes_.data() + used_, stored.data(), stored.size());
    used_ += stored.size();
}

CsvReader::Row RowBatch::At(std::size_t i) const
{
    const Header &row = rows_[i];
    return {row.line, row.fieldCount, row.problem, bytes_.data() + row.bytesAt,
            spans_.data() + row.firstSpan, row.kept};
}

void RowBatch::Compose(RowComposer &composer)
{
    Refusals.resize(rows_.size());
    TAddressRecord record;
    char packed[PackedRecordRoom + PackSpill];
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        Refusals[i] = composer.Compose(At(i), record);
        if (!Refusals[i].empty())
            ++RefusedCount;
        else
            Packed.append(packed, PackComposed(record, packed));  // composed from zero bytes
    }
}

}  // namespace kovirda::data
