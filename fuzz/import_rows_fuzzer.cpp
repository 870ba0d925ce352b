// Any bytes imported as rows: composed in pieces on the worker threads, cut at every few bytes
// and line ends, they must give exactly what reading and composing the rows one at a time gives
// (the same refusals with the same line numbers, the same records), whatever quotes, line ends
// and broken UTF-8 they hold.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/data/rows_in_pieces.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first bytes choose how the input is cut: small pieces, so that every kind of row
    // meets a piece's end.
    if (size < 4)
        return 0;
    const kovirda::data::ComposeLayout layout{1 + data[0] % 64u, 1 + data[1] % 4u, 1 + data[1] / 128u};
    const char delimiter = data[3] % 2 == 0 ? ',' : ';';
    const std::string text(reinterpret_cast<const char *>(data) + 4, size - 4);
    const std::size_t held = data[2] % (text.size() + 1);

    const kovirda::testing::Composed expected = kovirda::testing::OneAtATime(text, delimiter, 2);
    const kovirda::testing::Composed composed =
        kovirda::testing::InPieces(text, held, 1 + data[2] % 7u, delimiter, 2, layout);
    if (composed != expected) {
        std::ostringstream what;
        what << "in pieces " << composed << ", one at a time " << expected;
        std::fprintf(stderr, "FINDING: %s\n", what.str().c_str());
        std::abort();
    }
    return 0;
}
