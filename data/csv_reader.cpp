#include "data/csv_reader.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kovirda::data {
namespace {

// The first of the delimiter, a quote, CR or LF from `from`, or `stop`. Bytes up to
// ReadAhead past `stop` may be read.
const char *UnquotedEnd(const char *from, const char *stop, char delimiter)
{
#if defined(__SSE2__)
    const __m128i delimiters = _mm_set1_epi8(delimiter), quotes = _mm_set1_epi8('"'),
                  crs = _mm_set1_epi8('\r'), lfs = _mm_set1_epi8('\n');
    for (; from < stop; from += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        const __m128i found =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, delimiters), _mm_cmpeq_epi8(chunk, quotes)),
                         _mm_or_si128(_mm_cmpeq_epi8(chunk, crs), _mm_cmpeq_epi8(chunk, lfs)));
        if (const auto mask = static_cast<unsigned>(_mm_movemask_epi8(found)); mask != 0)
            return std::min(from + __builtin_ctz(mask), stop);
    }
    return stop;
#else
    return std::find_if(from, stop, [delimiter](char c) {
        return c == delimiter || c == '"' || c == '\r' || c == '\n';
    });
#endif
}

// Copies `size` bytes sixteen at a time: fields are short, and a call to memcpy would cost more
// than the copy. Up to ReadAhead bytes past either end may be read or overwritten.
void CopyShort(const char *from, std::size_t size, char *to)
{
#if defined(__SSE2__)
    for (std::size_t done = 0; done < size; done += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + done),
                         _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + done)));
#else
    std::memcpy(to, from, size);
#endif
}

}  // namespace

std::string_view Describe(CsvProblem problem)
{
    switch (problem) {
    case CsvProblem::None: return "";
    case CsvProblem::QuoteInUnquotedField: return "a quote inside a field that does not start with one";
    case CsvProblem::TextAfterClosingQuote: return "text after the closing quote of a field";
    case CsvProblem::UnclosedQuote: return "a quoted field that is never closed";
    case CsvProblem::BareCarriageReturn: return "a CR without an LF outside quotes";
    }
    return "";
}

CsvReader::CsvReader(ByteSource &source, char delimiter, std::size_t keptFields,
                     std::size_t keptBytes, CsvOrigin origin)
    : source_(&source), delimiter_(delimiter), keptBytes_(keptBytes),
      owned_(new char[BufferSize + ReadAhead]()), buffer_(owned_.get()),
      started_(!origin.InputStart), line_(origin.Line)
{
    reading_.fields.resize(keptFields);
    reading_.bytes.resize(ReadAhead);
}

CsvReader::CsvReader(std::string_view piece, CsvOrigin origin, char delimiter,
                     std::size_t keptFields, std::size_t keptBytes)
    : source_(nullptr), delimiter_(delimiter), keptBytes_(keptBytes), buffer_(piece.data()),
      end_(piece.size()), atEnd_(true), started_(!origin.InputStart), line_(origin.Line)
{
    reading_.fields.resize(keptFields);
    reading_.bytes.resize(ReadAhead);
}

bool CsvReader::Refill()
{
    if (atEnd_)
        return false;
    offset_ += static_cast<std::int64_t>(end_);
    pos_ = 0;
    end_ = source_->Read(owned_.get(), BufferSize);
    atEnd_ = end_ == 0;
    return !atEnd_;
}

void CsvReader::SkipByteOrderMark()
{
    started_ = true;
    static constexpr std::string_view Mark = "\xEF\xBB\xBF";
    // Gather the first three bytes, whatever pieces the source gives them in.
    while (source_ && end_ < Mark.size() && !atEnd_) {
        const std::size_t got = source_->Read(owned_.get() + end_, BufferSize - end_);
        atEnd_ = got == 0;
        end_ += got;
    }
    if (std::string_view(buffer_, end_).starts_with(Mark))
        pos_ = Mark.size();
}

const CsvReader::Row *CsvReader::Next()
{
    if (!started_)
        SkipByteOrderMark();
    if (!Available())
        return nullptr;
    rowOffset_ = offset_ + static_cast<std::int64_t>(pos_);
    if (const Row *row = PlainRow())
        return row;
    reading_.line = line_;
    reading_.fieldCount = 0;
    reading_.problem = CsvProblem::None;
    reading_.used = 0;
    for (;;) {
        BeginField();
        if (buffer_[pos_] == '"') {
            ++pos_;
            if (!ReadQuoted())
                return Refuse(CsvProblem::UnclosedQuote);
            const int next = Peek();
            if (next != delimiter_ && next != '\r' && next != '\n' && next != -1)
                return Refuse(CsvProblem::TextAfterClosingQuote);
        } else {
            ReadUnquoted();
            if (Peek() == '"')
                return Refuse(CsvProblem::QuoteInUnquotedField);
        }
        const int next = Peek();
        if (next == -1)
            return Done();
        ++pos_;
        if (next == delimiter_) {
            if (Available())
                continue;
            BeginField();  // the input ends right after a delimiter: one more, empty field
            return Done();
        }
        if (next == '\r' && Peek() != '\n')
            return Refuse(CsvProblem::BareCarriageReturn);
        if (next == '\r')
            ++pos_;
        ++line_;
        return Done();
    }
}

// Most rows hold no quote and lie whole in the buffer: their fields are found in one scan and
// shown where they lie, delimiters between them (a field's span skips them). Any other row is
// left to the general way, from its start.
const CsvReader::Row *CsvReader::PlainRow()
{
#if defined(__SSE2__)
    // Sixteen bytes at a time: a bit for each delimiter, quote, CR and LF, taken in order.
    const char *const row = buffer_ + pos_;
    const char *const stop = buffer_ + end_;
    const __m128i delimiters = _mm_set1_epi8(delimiter_), quotes = _mm_set1_epi8('"'),
                  crs = _mm_set1_epi8('\r'), lfs = _mm_set1_epi8('\n');
    std::size_t fieldCount = 0;
    const char *field = row;
    for (const char *chunk = row; chunk < stop; chunk += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(chunk));
        auto found = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, delimiters), _mm_cmpeq_epi8(bytes, quotes)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, crs), _mm_cmpeq_epi8(bytes, lfs)))));
        if (stop - chunk < 16)
            found &= (1u << (stop - chunk)) - 1;  // what lies past the buffer's end is not read
        for (; found != 0; found &= found - 1) {
            const char *const at = chunk + __builtin_ctz(found);
            if (*at == '"')
                return nullptr;  // a quote: the general way
            if (fieldCount < reading_.fields.size()) {
                if (static_cast<std::size_t>(at - field) > keptBytes_)
                    return nullptr;  // a field to cut
                reading_.fields[fieldCount] = {static_cast<std::size_t>(field - row),
                                               static_cast<std::size_t>(at - field), false};
            }
            ++fieldCount;
            field = at + 1;
            if (*at == delimiter_)
                continue;
            const char *next = at + 1;
            if (*at == '\r' && (next == stop || *next != '\n'))
                return nullptr;  // a bare CR, or its LF not yet read
            if (*at == '\r')
                ++next;
            // The row is shown where it lies: the buffer stays as it is until the next row is
            // read, and its ReadAhead bytes after the end let the last field be scanned too.
            pos_ = static_cast<std::size_t>(next - buffer_);
            row_ = Row(line_++, fieldCount, CsvProblem::None, row, reading_.fields.data(),
                       std::min(fieldCount, reading_.fields.size()));
            return &row_;
        }
    }
#endif
    return nullptr;  // the row goes on past the buffer (or no SSE2): the general way
}

const CsvReader::Row *CsvReader::Done()
{
    row_ = Row(reading_.line, reading_.fieldCount, reading_.problem, reading_.bytes.data(),
               reading_.fields.data(), std::min(reading_.fieldCount, reading_.fields.size()));
    return &row_;
}

void CsvReader::Keep(const char *from, std::size_t size)
{
    const std::size_t field = reading_.fieldCount - 1;
    if (field >= reading_.fields.size())
        return;
    Span &span = reading_.fields[field];
    const std::size_t room = keptBytes_ - span.Size;
    const std::size_t kept = std::min(size, room);
    span.Cut = span.Cut || size > room;
    if (reading_.bytes.size() < reading_.used + kept + ReadAhead)
        reading_.bytes.resize(2 * (reading_.used + kept + ReadAhead));
    CopyShort(from, kept, reading_.bytes.data() + reading_.used);
    reading_.used += kept;
    span.Size += kept;
}

void CsvReader::ReadUnquoted()
{
    while (Available()) {
        const char *from = buffer_ + pos_;
        const char *to = UnquotedEnd(from, buffer_ + end_, delimiter_);
        Keep(from, static_cast<std::size_t>(to - from));
        pos_ = static_cast<std::size_t>(to - buffer_);
        if (pos_ < end_)
            return;
    }
}

bool CsvReader::ReadQuoted()
{
    while (Available()) {
        const char *from = buffer_ + pos_;
        const char *stop = buffer_ + end_;
        const auto *quote = static_cast<const char *>(std::memchr(from, '"', stop - from));
        const char *to = quote ? quote : stop;
        line_ += std::count(from, to, '\n');
        Keep(from, static_cast<std::size_t>(to - from));
        pos_ = static_cast<std::size_t>(to - buffer_);
        if (!quote)
            continue;
        ++pos_;
        if (Peek() != '"')
            return true;
        static constexpr char Quote[1 + ReadAhead] = "\"";
        Keep(Quote, 1);  // a doubled quote stands for one
        ++pos_;
    }
    return false;
}

const CsvReader::Row *CsvReader::Refuse(CsvProblem problem)
{
    reading_.problem = problem;
    if (problem != CsvProblem::UnclosedQuote)
        SkipLine();
    return Done();
}

void CsvReader::SkipLine()
{
    while (Available()) {
        const char *from = buffer_ + pos_;
        const auto *lf = static_cast<const char *>(std::memchr(from, '\n', end_ - pos_));
        if (lf) {
            pos_ = static_cast<std::size_t>(lf - buffer_) + 1;
            ++line_;
            return;
        }
        pos_ = end_;
    }
}

}  // namespace kovirda::data
