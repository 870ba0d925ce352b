#include "data/csv/csv_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "data/common/translation.h"
namespace kovirda::data {
namespace {

constexpr std::uint64_t LowBits = 0x0101010101010101;
constexpr std::uint64_t HighBits = 0x8080808080808080;

// The top bit of each byte of `word` that equals the byte repeated in `pattern`: exact for the
// lowest such byte, which is the one looked for (a byte above it may be marked too).
std::uint64_t Equal(std::uint64_t word, std::uint64_t pattern)
{
    const std::uint64_t x = word ^ pattern;
    return (x - LowBits) & ~x & HighBits;
}

}  // namespace


std::string_view Describe(CsvProblem problem)
{
    switch (problem) {
    case CsvProblem::None: return "";
    case CsvProblem::QuoteInUnquotedField: return _("a quote inside a field that does not start with one");
    case CsvProblem::TextAfterClosingQuote: return _("text after the closing quote of a field");
    case CsvProblem::UnclosedQuote: return _("a quoted field that is never closed");
    case CsvProblem::BareCarriageReturn: return _("a CR not followed by LF outside quotes; rows must end with CRLF or LF");
    }
    return "";
}

CsvReader::CsvReader(ByteSource &source, char delimiter, std::size_t keptFields,
                     std::size_t keptBytes)
    : BufferedBytes(source), delimiter_(delimiter),
      delimiterBytes_(LowBits * static_cast<unsigned char>(delimiter)), keptBytes_(keptBytes)
{
    row_.fields_.resize(keptFields);
    row_.texts_.resize(keptFields);
    row_.cut_.resize(keptFields);
    for (const char end : {delimiter, '"', '\r', '\n'})
        endsUnquoted_[static_cast<unsigned char>(end)] = true;
}

void CsvReader::SkipByteOrderMark()
{
    started_ = true;
    static constexpr std::string_view Mark = "\xEF\xBB\xBF";
    // Gather the first three bytes, whatever pieces the source gives them in.
    while (end_ < Mark.size() && !atEnd_) {
        const std::size_t got = source_.Read(buffer_.get() + end_, BufferSize - end_);
        atEnd_ = got == 0;
        end_ += got;
    }
    if (std::string_view(buffer_.get(), end_).starts_with(Mark))
        pos_ = Mark.size();
}

const CsvReader::Row *CsvReader::Next()
{
    if (!started_)
        SkipByteOrderMark();
    if (!Available())
        return nullptr;
    if (const Row *row = PlainRow())
        return row;
    row_.Line = line_;
    row_.FieldCount = 0;
    row_.Problem = CsvProblem::None;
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

// Nearly every row holds no quote and lies whole in the buffer: its fields are shown where they
// lie, not copied (a fifth of an import's time). Any other row is left to the general way.
const CsvReader::Row *CsvReader::PlainRow()
{
    const char *const start = buffer_.get() + pos_;
    const char *const stop = buffer_.get() + end_;
    std::size_t fieldCount = 0;
    for (const char *field = start, *at = start; (at = FieldEnd(at, stop)) < stop; ++at) {
        if (*at == '"')
            return nullptr;
        if (fieldCount < row_.fields_.size()) {
            const std::string_view text(field, static_cast<std::size_t>(at - field));
            row_.fields_[fieldCount] = text.substr(0, keptBytes_);
            row_.cut_[fieldCount] = text.size() > keptBytes_;
        }
        ++fieldCount;
        field = at + 1;
        if (*at == delimiter_)
            continue;
        const char *next = at + 1;
        if (*at == '\r' && (next == stop || *next != '\n'))
            return nullptr;  // a bare CR, or its LF not read yet
        next += *at == '\r' ? 1 : 0;
        pos_ = static_cast<std::size_t>(next - buffer_.get());
        row_.Line = line_++;
        row_.FieldCount = fieldCount;
        row_.Problem = CsvProblem::None;
        return &row_;
    }
    return nullptr;  // the row goes on past the buffer
}

// Eight bytes at a time: fields are short, but looking at each byte alone took a sixth of an
// import's time.
const char *CsvReader::FieldEnd(const char *at, const char *stop) const
{
    for (; stop - at >= 8; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        if constexpr (std::endian::native == std::endian::big)
            word = __builtin_bswap64(word);  // the first byte the lowest
        const std::uint64_t ends = Equal(word, delimiterBytes_) | Equal(word, LowBits * '"') |
                                   Equal(word, LowBits * '\r') | Equal(word, LowBits * '\n');
        if (ends != 0)
            return at + std::countr_zero(ends) / 8;
    }
    while (at < stop && !endsUnquoted_[static_cast<unsigned char>(*at)])
        ++at;
    return at;
}

const CsvReader::Row *CsvReader::Done()
{
    for (std::size_t i = 0; i < row_.Kept(); ++i)
        row_.fields_[i] = row_.texts_[i];
    return &row_;
}

void CsvReader::BeginField()
{
    const std::size_t field = row_.FieldCount++;
    if (field < row_.texts_.size()) {
        row_.texts_[field].clear();
        row_.cut_[field] = false;
    }
}

void CsvReader::Keep(const char *from, std::size_t size)
{
    const std::size_t field = row_.FieldCount - 1;
    if (field >= row_.texts_.size())
        return;
    std::string &text = row_.texts_[field];
    const std::size_t kept = std::min(size, keptBytes_ - text.size());
    row_.cut_[field] = row_.cut_[field] || kept < size;
    text.append(from, kept);
}

void CsvReader::ReadUnquoted()
{
    while (Available()) {
        const char *const from = buffer_.get() + pos_;
        const char *const stop = buffer_.get() + end_;
        const char *to = from;
        while (to < stop && !endsUnquoted_[static_cast<unsigned char>(*to)])
            ++to;
        Keep(from, static_cast<std::size_t>(to - from));
        pos_ = static_cast<std::size_t>(to - buffer_.get());
        if (pos_ < end_)
            return;
    }
}

bool CsvReader::ReadQuoted()
{
    while (Available()) {
        const char *const from = buffer_.get() + pos_;
        const char *const stop = buffer_.get() + end_;
        const char *const quote = std::find(from, stop, '"');
        line_ += std::count(from, quote, '\n');
        Keep(from, static_cast<std::size_t>(quote - from));
        pos_ = static_cast<std::size_t>(quote - buffer_.get());
        if (quote == stop)
            continue;
        ++pos_;
        if (Peek() != '"')
            return true;
        Keep("\"", 1);  // a doubled quote stands for one
        ++pos_;
    }
    return false;
}

const CsvReader::Row *CsvReader::Refuse(CsvProblem problem)
{
    row_.Problem = problem;
    if (problem != CsvProblem::UnclosedQuote)
        SkipLine();
    return Done();
}

void CsvReader::SkipLine()
{
    while (Available()) {
        const char *const from = buffer_.get() + pos_;
        const char *const stop = buffer_.get() + end_;
        const char *const lf = std::find(from, stop, '\n');
        pos_ = static_cast<std::size_t>(lf - buffer_.get());
        if (lf != stop) {
            ++pos_;
            ++line_;
            return;
        }
    }
}

}  // namespace kovirda::data
