#pragma once
// Cuts the input into pieces of whole rows for the worker threads, after a line end, without
// reading the rows: a quoted field may hold the line end a piece was cut at, which the worker
// finds (RowPiece::Overran), and the rows from there on are read one by one after all.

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

// Where the rows of `bytes` up to its `most`-th line end (or its last, if fewer) end: just
// past that LF, or 0 when there is none; `lineEnds` is how many lie before. CsvReader::ReadAhead
// bytes past `bytes` must be readable.
std::size_t EndOfLines(std::string_view bytes, std::size_t most, std::size_t &lineEnds);

}  // namespace kovirda::data
