#include "data/row_piece.h"

#include <stdexcept>

#include "data/csv_reader.h"
#include "data/record_spool.h"

namespace kovirda::data {

// Every buffer is laid out at its full size at once, so that an import costs the same memory
// whether it reads ten rows or ten million. A piece holds one row more than its line ends:
// the input's last one, which may end without.
RowPiece::RowPiece(std::size_t mostBytes, std::size_t mostLineEnds, char delimiter)
    : mostBytes_(mostBytes), mostLineEnds_(mostLineEnds), delimiter_(delimiter),
      bytes_(mostBytes + CsvReader::ReadAhead), packed_((mostLineEnds + 1) * PackedRecordRoom + PackSpill)
{
}

void RowPiece::Hold(std::size_t size, std::int64_t firstLine, bool last)
{
    size_ = size;
    firstLine_ = firstLine;
    last_ = last;
    refusals_.clear();
    refused_ = 0;
    packedSize_ = 0;
    records_ = 0;
    overran_ = false;
}

void RowPiece::Compose(RowComposer &composer)
{
    CsvReader reader(Bytes(), RowOnLine(firstLine_), delimiter_, RowComposer::FieldCount,
                     RowComposer::KeptBytes);
    TAddressRecord record;
    while (const CsvReader::Row *row = reader.Next()) {
        if (row->Problem == CsvProblem::UnclosedQuote && !last_) {
            overran_ = true;
            restAt_ = static_cast<std::size_t>(reader.RowOffset());
            restLine_ = row->Line;
            return;
        }
        const std::string refusal = composer.Compose(*row, record);
        if (refusal.empty()) {
            if (static_cast<std::size_t>(records_) > mostLineEnds_)  // each row but the last ends a line
                throw std::logic_error("a piece of rows holds more line ends than it may");
            packedSize_ += PackComposed(record, packed_.data() + packedSize_);  // from zero bytes
            ++records_;
        } else {
            refusals_ += RefusalReport(row->Line, refusal);
            ++refused_;
        }
    }
}

}  // namespace kovirda::data
