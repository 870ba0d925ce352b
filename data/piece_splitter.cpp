#include "data/piece_splitter.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kovirda::data {

std::size_t EndOfLines(std::string_view bytes, std::size_t most, std::size_t &lineEnds)
{
    std::size_t end = 0;
    lineEnds = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a bit for each LF, taken in order.
    const __m128i lfs = _mm_set1_epi8('\n');
    for (std::size_t at = 0; at < bytes.size() && lineEnds < most; at += 16) {
        auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes.data() + at)), lfs)));
        if (bytes.size() - at < 16)
            found &= (1u << (bytes.size() - at)) - 1;
        for (; found != 0 && lineEnds < most; found &= found - 1) {
            ++lineEnds;
            end = at + static_cast<std::size_t>(__builtin_ctz(found)) + 1;
        }
    }
#else
    for (std::size_t at = 0; at < bytes.size() && lineEnds < most; ++at) {
        if (bytes[at] == '\n') {
            ++lineEnds;
            end = at + 1;
        }
    }
#endif
    return end;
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
    std::size_t lineEnds = 0;
    std::size_t end = EndOfLines({bytes, size}, piece.MostLineEnds(), lineEnds);
    const bool last = inputEnded_ && carry_.empty() &&
                      (end == size || lineEnds < piece.MostLineEnds());
    if (last)
        end = size;  // the input's last row, which may end without a line end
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
