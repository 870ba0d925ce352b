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
#include <string>
#include <string_view>
#include <vector>

#include "data/common/buffered_bytes.h"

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

class CsvReader : private BufferedBytes {
public:
    // A row read; valid until the reader's next row.
    class Row {
    public:
        std::int64_t Line = 0;       // where the row starts, the first line being 1
        std::size_t FieldCount = 0;  // every field of the row, also those not kept
        CsvProblem Problem = CsvProblem::None;

        // How many of the first fields are kept.
        [[nodiscard]] std::size_t Kept() const { return FieldCount < fields_.size() ? FieldCount : fields_.size(); }
        // Field i < Kept(), unquoted.
        [[nodiscard]] std::string_view Field(std::size_t i) const { return fields_[i]; }
        // True when the field was longer than the reader keeps, and is cut.
        [[nodiscard]] bool Cut(std::size_t i) const { return cut_[i]; }

    private:
        friend class CsvReader;
        std::vector<std::string_view> fields_;  // where each kept field lies
        std::vector<std::string> texts_;        // a field unquoted, or read across buffers
        std::vector<char> cut_;  // not vector<bool>: set for every field read
    };

    CsvReader(ByteSource &source, char delimiter, std::size_t keptFields, std::size_t keptBytes);

    // The next row, valid until the next call; nullptr at the end of the input.
    const Row *Next();

private:
    int Peek() { return Available() ? static_cast<unsigned char>(buffer_[pos_]) : -1; }
    void SkipByteOrderMark();
    const Row *PlainRow();  // a row with no quote that lies whole in the buffer, or nullptr
    // The first delimiter, quote, CR or LF from `at` on, or `stop`.
    [[nodiscard]] const char *FieldEnd(const char *at, const char *stop) const;
    const Row *Done();
    void BeginField();
    void Keep(const char *from, std::size_t size);
    void ReadUnquoted();
    bool ReadQuoted();  // false when the input ends inside the quotes
    const Row *Refuse(CsvProblem problem);
    void SkipLine();

    char delimiter_;
    std::array<bool, 256> endsUnquoted_{};  // the delimiter, a quote, CR and LF
    std::uint64_t delimiterBytes_;          // the delimiter in each of eight bytes
    std::size_t keptBytes_;
    bool started_ = false;
    std::int64_t line_ = 1;
    Row row_;
};

}  // namespace kovirda::data
