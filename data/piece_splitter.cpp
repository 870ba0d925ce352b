#include "data/piece_splitter.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kovirda::data {

std::size_t CutAfterLines(std::string_view bytes, std::size_t most, std::size_t &lineEnds)
{
    std::size_t cut = 0, seen = 0, lastEnd = 0;
    lineEnds = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a bit for each LF and each quote.
    const __m128i lfs = _mm_set1_epi8('\n'), quotes = _mm_set1_epi8('"');
    unsigned oddBefore = 0;  // all ones when an odd number of quotes lies before the sixteen
    for (std::size_t at = 0; at < bytes.size() && seen < most; at += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes.data() + at));
        const unsigned within = bytes.size() - at < 16 ? (1u << (bytes.size() - at)) - 1 : 0xFFFFu;
        auto lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, lfs))) & within;
        const auto quote = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, quotes))) & within;
        // A bit for each byte with an odd number of quotes up to it.
        unsigned odd = quote;
        odd ^= odd << 1;
        odd ^= odd << 2;
        odd ^= odd << 4;
        odd ^= odd << 8;
        odd = (odd ^ oddBefore) & 0xFFFFu;
        oddBefore = (odd & 0x8000u) != 0 ? 0xFFFFu : 0;
        for (; lf != 0 && seen < most; lf &= lf - 1) {
            ++seen;
            const auto bit = static_cast<unsigned>(__builtin_ctz(lf));
            lastEnd = at + bit + 1;
            if ((odd >> bit & 1u) == 0) {
                cut = lastEnd;
                lineEnds = seen;
            }
        }
    }
#else
    bool odd = false;
    for (std::size_t at = 0; at < bytes.size() && seen < most; ++at) {
        odd = odd != (bytes[at] == '"');
        if (bytes[at] != '\n')
            continue;
        ++seen;
        lastEnd = at + 1;
        if (!odd) {
            cut = lastEnd;
            lineEnds = seen;
        }
    }
#endif
    if (cut == 0 && lastEnd != 0) {
        // Every line end seems quoted: a stray quote in a row that breaks the rules may be what
        // misleads the count, so the last one is taken after all.
        cut = lastEnd;
        lineEnds = seen;
    }
    return cut;
}

PieceSplitter::PieceSplitter(std::string_view held, ByteSource &input, std::int64_t line)
    : input_(input), carry_(held), line_(line)
{
}

bool PieceSplitter::Fill(RowPiece &piece)
{
    // What was carried over first, then as much as the input gives (a pipe gives little at a
    // time).
    char *const bytes = piece.Data();
    std::size_t size = std::min(carry_.size(), piece.Room());
    std::memcpy(bytes, carry_.data(), size);
    carry_.erase(0, size);
    while (size < piece.Room() && carry_.empty() && !inputEnded_) {
        const std::size_t got = input_.Read(bytes + size, piece.Room() - size);
        inputEnded_ = got == 0;
        size += got;
    }
    // The input's last rows, if the piece can hold them all (the last may end without a line
    // end, or inside quotes that are never closed); or the rows up to a line end.
    std::size_t lineEnds = 0, end = 0;
    const bool allHere = inputEnded_ && carry_.empty();
    if (allHere)
        lineEnds = static_cast<std::size_t>(std::count(bytes, bytes + size, '\n'));
    const bool last = allHere && lineEnds <= piece.MostLineEnds();
    if (last)
        end = size;
    else
        end = CutAfterLines({bytes, size}, piece.MostLineEnds(), lineEnds);
    if (end == 0) {
        // Nothing left, or a row longer than a piece: it is left to be read row by row.
        carry_.insert(0, bytes, size);
        return false;
    }
    carry_.insert(0, bytes + end, size - end);
    piece.Hold(end, line_, last);
    line_ += static_cast<std::int64_t>(lineEnds);
    return true;
}

}  // namespace kovirda::data
