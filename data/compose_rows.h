#pragma once
// Every row after the header composed on worker threads and taken back in order: each refused
// row reported, composed records held in the spool until a row is refused (the rows after that
// are only checked). Rows are found on the workers too, in pieces of the input cut after a line
// end; where a piece was cut inside a quoted field, or a row is longer than a piece, the rows
// from there on are read one at a time and composed in batches.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "data/compose_workers.h"
#include "data/input_stream.h"
#include "data/output_stream.h"
#include "data/record_spool.h"

namespace kovirda::data {

struct ComposeLayout {
    // A piece: 128 KiB, about two thousand rows of people; each holds its bytes and what
    // they compose to.
    std::size_t PieceBytes = 128 * 1024;
    std::size_t PieceLineEnds = 2048;
    unsigned Threads = ComposeWorkers::DefaultThreads();
};

// The rows from line `line` on: first `held` (read from `input` already), then the rest of
// `input`. Refusals go to `errors` as "line N: MESSAGE"; returns how many rows were refused.
std::int64_t ComposeRows(std::string_view held, ByteSource &input, std::int64_t line,
                         char delimiter, RecordSpool &spool, OutputStream &errors,
                         const ComposeLayout &layout = {});

}  // namespace kovirda::data
