#pragma once
// Whole rows of the input as they were read, found and composed on a worker thread where they
// lie. A piece begins where a row begins and holds a bounded number of line ends, so its rows
// and what they compose to fit in memory laid out once.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/compose_workers.h"

namespace kovirda::data {

class RowPiece : public ComposeJob {
public:
    // Room for `mostBytes` bytes holding at most `mostLineEnds` line ends.
    RowPiece(std::size_t mostBytes, std::size_t mostLineEnds, char delimiter);

    // Where the rows are read into: Room() bytes, and CsvReader::ReadAhead more to scan.
    [[nodiscard]] char *Data() { return bytes_.data(); }
    [[nodiscard]] std::size_t Room() const { return mostBytes_; }
    [[nodiscard]] std::size_t MostLineEnds() const { return mostLineEnds_; }
    // The rows are the first `size` bytes, from line `firstLine` on; `last` when the input
    // ends with them (its last row may then end without a line end).
    void Hold(std::size_t size, std::int64_t firstLine, bool last);
    [[nodiscard]] std::string_view Bytes() const { return {bytes_.data(), size_}; }

    // Reads the rows and composes each one.
    void Compose(RowComposer &composer) override;

    // What composing made: "line N: MESSAGE" for each refused row, in order; the records
    // composed, packed one after another.
    [[nodiscard]] std::string_view Refusals() const { return refusals_; }
    [[nodiscard]] std::int64_t RefusedCount() const { return refused_; }
    [[nodiscard]] std::string_view Packed() const { return {packed_.data(), packedSize_}; }
    [[nodiscard]] std::int64_t Records() const { return records_; }

    // True when the last row goes on past the piece (a quoted field holds the line end it was
    // cut at): that row, from RestAt() on line RestLine(), is left unread.
    [[nodiscard]] bool Overran() const { return overran_; }
    [[nodiscard]] std::size_t RestAt() const { return restAt_; }
    [[nodiscard]] std::int64_t RestLine() const { return restLine_; }

private:
    std::size_t mostBytes_, mostLineEnds_;
    char delimiter_;
    std::vector<char> bytes_;
    std::size_t size_ = 0;
    std::int64_t firstLine_ = 1;
    bool last_ = false;

    std::string refusals_;
    std::int64_t refused_ = 0;
    std::vector<char> packed_;
    std::size_t packedSize_ = 0;
    std::int64_t records_ = 0;
    bool overran_ = false;
    std::size_t restAt_ = 0;
    std::int64_t restLine_ = 0;
};

}  // namespace kovirda::data
