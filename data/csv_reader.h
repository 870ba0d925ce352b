#pragma once
// Reads CSV (RFC 4180) a row at a time from a byte source, in constant memory: a row keeps at
// most a set number of fields and bytes a field, however long the input's rows and fields are.
// Rows end with CRLF or LF; a quoted field may hold the delimiter, quotes (doubled), CR and LF.
// A byte order mark at the very start is skipped. A row that breaks the rules is still returned,
// with its problem, and reading goes on at the next line.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "data/input_stream.h"

namespace kovirda::data {

enum class CsvProblem {
    None,
    QuoteInUnquotedField,   // a quote inside a field that does not start with one
    TextAfterClosingQuote,  // a quoted field followed by something other than a delimiter or line end
    UnclosedQuote,          // the input ends inside a quoted field
    BareCarriageReturn,     // a CR outside quotes that no LF follows
};

// The problem in a few words, for the user.
[[nodiscard]] std::string_view Describe(CsvProblem problem);

// Where the bytes a reader is given begin: at the input's start, where a byte order mark is
// skipped, or where a row begins further on (on line `Line`), where such bytes are text.
struct CsvOrigin {
    std::int64_t Line = 1;
    bool InputStart = true;
};
[[nodiscard]] inline CsvOrigin RowOnLine(std::int64_t line)
{
    return {line, false};
}

class CsvReader {
public:
    // What may be read past the end of a field's text: the row's storage goes on at least this
    // far, so a field can be scanned sixteen bytes at a time.
    static constexpr std::size_t ReadAhead = 16;

    // Where a kept field's bytes lie among the row's, and whether it was cut.
    struct Span {
        std::size_t Offset = 0, Size = 0;
        bool Cut = false;
    };

    // A row read: a view of bytes kept elsewhere (by the reader until its next row, or by a
    // copy of the row).
    class Row {
    public:
        std::int64_t Line = 0;       // where the row starts, the first line being 1
        std::size_t FieldCount = 0;  // every field of the row, also those not kept
        CsvProblem Problem = CsvProblem::None;

        Row() = default;
        // `bytes` holds the kept fields' bytes, ReadAhead more readable after the last one.
        Row(std::int64_t line, std::size_t fieldCount, CsvProblem problem, const char *bytes,
            const Span *fields, std::size_t kept)
            : Line(line), FieldCount(fieldCount), Problem(problem), bytes_(bytes), fields_(fields),
              kept_(kept)
        {
        }

        // How many of the first fields are kept.
        [[nodiscard]] std::size_t Kept() const { return kept_; }
        // Field i < Kept(), unquoted; ReadAhead bytes after it may be read.
        [[nodiscard]] std::string_view Field(std::size_t i) const
        {
            return {bytes_ + fields_[i].Offset, fields_[i].Size};
        }
        // True when the field was longer than the reader keeps, and is cut.
        [[nodiscard]] bool Cut(std::size_t i) const { return fields_[i].Cut; }

        // For a copy of the row: its kept fields' spans, and the bytes they lie in.
        [[nodiscard]] const Span *Spans() const { return fields_; }
        [[nodiscard]] std::string_view Stored() const
        {
            return {bytes_, kept_ == 0 ? 0 : fields_[kept_ - 1].Offset + fields_[kept_ - 1].Size};
        }

    private:
        const char *bytes_ = nullptr;
        const Span *fields_ = nullptr;
        std::size_t kept_ = 0;
    };

    CsvReader(ByteSource &source, char delimiter, std::size_t keptFields, std::size_t keptBytes,
              CsvOrigin origin = {});
    // Reads the rows of `piece` where it lies, ReadAhead bytes after it being readable too.
    CsvReader(std::string_view piece, CsvOrigin origin, char delimiter, std::size_t keptFields,
              std::size_t keptBytes);

    // The next row, valid until the next call; nullptr at the end of the input.
    const Row *Next();
    // The line the next row begins on.
    [[nodiscard]] std::int64_t Line() const { return line_; }
    // Where the row last returned begins, counted in bytes from the first one given.
    [[nodiscard]] std::int64_t RowOffset() const { return rowOffset_; }
    // What has been read from the source and not yet returned as rows: all there is to read
    // on from where Next stopped, before what the source still holds.
    [[nodiscard]] std::string_view Unread() const { return {buffer_ + pos_, end_ - pos_}; }

private:
    // False at the end of the input. Called a few times a field: the common case stays inline.
    bool Available() { return pos_ < end_ || Refill(); }
    bool Refill();  // reads on once the buffer is used up; false at the end of the input
    int Peek() { return Available() ? static_cast<unsigned char>(buffer_[pos_]) : -1; }
    void SkipByteOrderMark();
    void BeginField()  // five times a row: inline
    {
        const std::size_t field = reading_.fieldCount++;
        if (field < reading_.fields.size())
            reading_.fields[field] = {reading_.used, 0, false};
    }
    const Row *PlainRow();  // a row with no quote, wholly in the buffer; nullptr for any other
    void Keep(const char *from, std::size_t size);
    void ReadUnquoted();
    bool ReadQuoted();  // false when the input ends inside the quotes
    const Row *Refuse(CsvProblem problem);
    const Row *Done();  // the row read, as a view
    void SkipLine();

    static constexpr std::size_t BufferSize = 256 * 1024;

    // The row being read: its fields' spans and kept bytes, with room after them.
    struct Reading {
        std::int64_t line = 0;
        std::size_t fieldCount = 0;
        CsvProblem problem = CsvProblem::None;
        std::vector<Span> fields;
        std::vector<char> bytes;
        std::size_t used = 0;
    };

    ByteSource *source_;  // none for a piece read where it lies
    char delimiter_;
    std::size_t keptBytes_;
    std::unique_ptr<char[]> owned_;  // BufferSize, and ReadAhead more that scans may read
    const char *buffer_;             // owned_, or the piece
    std::size_t pos_ = 0, end_ = 0;
    bool atEnd_ = false, started_ = false;
    std::int64_t line_ = 1;
    std::int64_t offset_ = 0;  // of the buffer's first byte
    std::int64_t rowOffset_ = 0;
    Reading reading_;
    Row row_;
};

}  // namespace kovirda::data
