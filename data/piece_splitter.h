#pragma once
// Cuts the input into pieces of whole rows for the worker threads, after a line end, without
// reading the rows: only counting quotes tells a line end outside quoted fields. Where a quote
// that breaks the rules misleads the count, the worker finds the piece's last row running past
// its end (RowPiece::Overran), and the rows from there on are read one at a time after all.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/input_stream.h"
#include "data/row_piece.h"

namespace kovirda::data {

class PieceSplitter {
public:
    // Rows from line `line` on: first the bytes `held` (already read from `input`), then the
    // rest of `input`.
    PieceSplitter(std::string_view held, ByteSource &input, std::int64_t line);

    // Fills `piece` with the next rows, up to its last line end that fits; false when none are
    // left, or when the next row alone is longer than a piece: its bytes are then in Carry().
    bool Fill(RowPiece &piece);

    // What has been read from the input and put in no piece yet, and its line.
    [[nodiscard]] std::string_view Carry() const { return carry_; }
    [[nodiscard]] std::int64_t Line() const { return line_; }

private:
    ByteSource &input_;
    std::string carry_;  // never longer than a piece
    std::int64_t line_;
    bool inputEnded_ = false;
};

// Where to cut `bytes`: just past the last of its first `most` line ends that has an even number
// of quotes before it, or if none has, the last of them; 0 when it holds no line end.
// `lineEnds` is how many line ends lie before the cut.
// CsvReader::ReadAhead bytes past `bytes` must be readable.
std::size_t CutAfterLines(std::string_view bytes, std::size_t most, std::size_t &lineEnds);

}  // namespace kovirda::data
