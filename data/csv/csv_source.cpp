/*
 * Turns a CSV input into the rows an import takes, with warnings and a header's refusal handed
 * over as rows too. Bytes flow from the file through a progress counter, a read-ahead buffer and,
 * for Windows-1250, a decoder into the reader. The first Next() runs Start(), which settles the
 * columns and field count that Take() applies to the records. Results share one row_ object, so a
 * caller must finish with a row before asking for the next.
 */
#include "data/csv/csv_source.h"

#include <algorithm>
#include <utility>

#include "data/common/translation.h"
#include "data/csv/header_row.h"

namespace kovirda::data {
namespace {

// The first lines, among which the header is looked for: a title, a date, a blank line or two
// above it.
constexpr std::size_t LinesSearchedForHeader = 10;

// Text in memory, to look for the header in the first bytes without reading them away.
class HeldBytes : public ByteSource {
public:
    explicit HeldBytes(std::string_view bytes) : bytes_(bytes) {}
    std::size_t Read(char *into, std::size_t room) override
    {
        const std::size_t size = bytes_.copy(into, room);
        bytes_.remove_prefix(size);
        return size;
    }

private:
    std::string_view bytes_;
};

// The first text of a row, for naming it.
std::string FirstText(const CsvReader::Row &row)
{
    for (std::size_t i = 0; i < row.Kept(); ++i) {
        if (!row.Field(i).empty())
            return std::string(row.Field(i).substr(0, 80));
    }
    return {};
}

// The longest first row taken for a header: far longer than the header, and short enough that
// input with no line end in sight (a device, a binary file) is refused at once.
constexpr std::size_t LongestHeader = 64 * 1024;
constexpr std::size_t FieldCount = 5;

}  // namespace

// The input with its first bytes read ahead, to see that a first row ends somewhere near.
class CsvSource::ReadAhead : public ByteSource {
public:
    // `skipMark`: a UTF-8 byte order mark first is left out, as the reader leaves it out of
    // UTF-8; a program that writes Windows-1250 may still put one first.
    ReadAhead(ByteSource &source, std::size_t bytes, bool skipMark) : source_(source), held_(bytes, '\0')
    {
        std::size_t got = 0;
        // A source may give fewer bytes than asked for, so reading goes on until the buffer is
        // full or it returns 0.
        while (got < bytes) {
            const std::size_t part = source_.Read(held_.data() + got, bytes - got);
            if (part == 0)
                break;
            got += part;
        }
        held_.resize(got);
        if (skipMark && held_.starts_with("\xEF\xBB\xBF"))
            at_ = 3;
    }
    [[nodiscard]] std::string_view Held() const { return held_; }
    [[nodiscard]] std::string_view Unread() const { return std::string_view(held_).substr(at_); }
    std::size_t Read(char *into, std::size_t room) override
    {
        // While held bytes remain, a read returns those alone, even if fewer than `room`; the
        // source is asked again once they are used up, which keeps the bytes in order.
        if (at_ == held_.size())
            return source_.Read(into, room);
        const std::size_t size = held_.copy(into, room, at_);
        at_ += size;
        return size;
    }

private:
    ByteSource &source_;
    std::string held_;
    std::size_t at_ = 0;
};

void TakeCsvRow(const CsvReader::Row &row, SourceRow &into, const FieldColumns &columns, std::size_t fields)
{
    into.Clear(row.Line);
    std::size_t least = 0;
    // The fewest fields that reach the rightmost column used: columns 0, 4 and 2 need 5; an unset
    // column needs none.
    for (const std::optional<std::size_t> &column : columns)
        least = std::max(least, column ? *column + 1 : 0);
    // The quoting problem goes first: the reader stops splitting such a row where it breaks, so
    // its field count tells little.
    if (row.Problem != CsvProblem::None) {
        into.Refusal = Describe(row.Problem);
    } else if (fields > 0 && row.FieldCount != fields) {
        into.Refusal = Format(_("expected %lld fields, found %lld"), fields, row.FieldCount);
    } else if (row.FieldCount < least) {
        into.Refusal = Format(_("expected at least %lld fields, found %lld"), least, row.FieldCount);
    } else {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // A column can exist in the row yet lie past the fields the reader kept; it then stays
            // as Clear() left it.
            if (columns[i] && *columns[i] < row.Kept()) {
                into.Texts[i] = row.Field(*columns[i]);
                into.Cut[i] = row.Cut(*columns[i]);
            }
        }
    }
}

void TakeCsvRow(const CsvReader::Row &row, SourceRow &into)
{
    TakeCsvRow(row, into, ColumnsByPosition({}), FieldCount);
}

// The members' order matters: each source reads through the one built before it. The read-ahead
// reads during construction, and asks for one byte more than LongestHeader so that Start() can
// tell a longer input from one of exactly 65,536 bytes.
CsvSource::CsvSource(const std::string &path, char delimiter, CsvEncoding encoding, std::size_t keptBytes,
                     const ColumnsAsked &columns)
    : file_(path),
      progress_(Progress::OnStandardError("import", file_.Size(), Progress::Unit::Bytes)),
      counted_(file_, progress_),
      input_(std::make_unique<ReadAhead>(counted_, LongestHeader + 1, encoding == CsvEncoding::Windows1250)),
      decoded_(encoding == CsvEncoding::Windows1250 ? std::make_unique<Cp1250Source>(*input_) : nullptr),
      windows1250_(encoding == CsvEncoding::Windows1250),
      delimiter_(delimiter),
      reader_(decoded_ ? static_cast<ByteSource &>(*decoded_) : *input_, delimiter, ReadColumns, keptBytes),
      asked_(columns)
{
}

// Defined here, where ReadAhead is a complete type, as its unique_ptr needs for deleting it.
CsvSource::~CsvSource() = default;

const SourceRow *CsvSource::Next()
{
    if (ended_)
        return nullptr;
    if (!started_) {
        started_ = true;
        if (std::string problem = Start(); !problem.empty()) {
            ended_ = true;
            row_.Clear(headerLine_);
            row_.Refusal = problem;
            return &row_;
        }
    }
    if (!leftOut_.empty()) {
        row_.Clear(0);
        row_.LeftOut = std::move(leftOut_.front());
        leftOut_.erase(leftOut_.begin());
        return &row_;
    }
    const CsvReader::Row *row = Read();
    if (!row) {
        ended_ = true;
        progress_.Clear();  // all is read
        return nullptr;
    }
    Take(*row);
    return &row_;
}

const CsvReader::Row *CsvSource::Read()
{
    if (peeked_)
        return std::exchange(peeked_, nullptr);
    // After the end the reader is not asked again, whether the end was met here or by the look
    // ahead in Take().
    const CsvReader::Row *row = drained_ ? nullptr : reader_.Next();
    drained_ = row == nullptr;
    return row;
}

void CsvSource::Take(const CsvReader::Row &row)
{
    TakeCsvRow(row, row_, columns_, fields_);
    for (std::size_t field = 0; field < joined_.size() && row_.Refusal.empty(); ++field) {
        if (joined_[field].empty())
            continue;
        std::vector<std::string_view> parts;
        for (const std::size_t column : joined_[field]) {
            if (column < row.Kept()) {
                parts.push_back(row.Field(column));
                row_.Cut[field] = row_.Cut[field] || row.Cut(column);
            }
        }
        JoinTexts(joinedTexts_[field], row_.Texts[field], parts);
        row_.Texts[field] = joinedTexts_[field];
    }
    // A totals row below the records ("Összesen", a sum) is left out when it is the last one:
    // the row after it is read before this one is handed over, so its texts are kept first.
    // Its count of fields may differ ("Összesen;770 000").
    fieldsRead_.clear();
    for (std::size_t i = 0; i < row.Kept(); ++i)
        fieldsRead_.push_back(row.Field(i));
    // A refusal for a wrong field count does not stop the check here; a quoting problem does, and
    // without a header no row is taken for totals.
    if (asked_.NoHeader || row.Problem != CsvProblem::None || !IsTotalsRow(fieldsRead_))
        return;
    // The texts may lie in the reader's buffer, which the next read can overwrite, so row_ is set
    // from copies.
    for (std::size_t field = 0; field < heldTexts_.size(); ++field) {
        heldTexts_[field] = row_.Texts[field];
        row_.Texts[field] = heldTexts_[field];
    }
    // `row` is the reader's own object and changes with reader_.Next(), so its line and label are
    // taken out first.
    const std::int64_t line = row.Line;
    std::string label = FirstText(row);
    peeked_ = reader_.Next();
    drained_ = peeked_ == nullptr;
    // When a row does follow, this one is handed over as filled above, refusal included, and the
    // peeked row comes from the next Read().
    if (!peeked_) {
        row_.Clear(line);
        row_.LeftOut = Format(_("the totals row (%s) is left out"), Quoted(label));
    }
}

std::string CsvSource::Start()
{
    // Up to 65,536 bytes with no line end pass, since they may be a header alone; a longer input
    // is refused before the reader parses it.
    if (input_->Held().size() > LongestHeader && input_->Held().find('\n') == std::string_view::npos)
        return _("not a header row");
    std::size_t skip = asked_.SkipLines;
    bool found = false;
    if (skip == 0 && !asked_.NoHeader) {
        skip = RowsBeforeHeader();
        found = skip > 0;
    }
    std::string first;
    for (std::size_t i = 0; i < skip; ++i) {
        const CsvReader::Row *row = reader_.Next();
        if (!row)
            break;
        if (i == 0)
            first = FirstText(*row);
        headerLine_ = row->Line + 1;
    }
    if (found)
        leftOut_.push_back(skip == 1 ? Format(_("line 1, above the header, is left out: %s"), Quoted(first))
                                     : Format(_("lines 1 to %lld, above the header, are left out; line 1: %s"),
                                              headerLine_ - 1, Quoted(first)));
    if (asked_.NoHeader) {
        columns_ = ColumnsByPosition(asked_);
        // With columns mapped, 0 lifts the exact count: a row needs just enough fields to reach
        // them.
        fields_ = asked_.Mapped() ? 0 : FieldCount;
        return {};
    }
    if (asked_.Mapped())
        return MappedHeader();
    const CsvReader::Row *row = reader_.Next();
    if (row)
        headerLine_ = row->Line;
    std::vector<std::string> names;
    if (row && row->Problem == CsvProblem::None && HeaderNames(row, delimiter_, names).empty() &&
        row->FieldCount == names.size()) {
        std::vector<std::size_t> other;
        if (const std::optional<FieldColumns> columns = CaptionColumns(names, other)) {
            columns_ = *columns;
            fields_ = row->FieldCount;
            if (!other.empty())
                leftOut_.push_back(ColumnsLeftOut(names, other));
            return {};
        }
    }
    // The lambda may use up the first record, which costs nothing: after a refusal Next() ends the
    // input.
    return HeaderProblem(row, delimiter_, [this] { return reader_.Next(); });
}

std::size_t CsvSource::RowsBeforeHeader()
{
    // The search runs a second reader over the held bytes, so reader_ still stands at the first
    // row when Start() skips the rows counted here.
    HeldBytes held(input_->Unread());
    std::unique_ptr<Cp1250Source> decoded = windows1250_ ? std::make_unique<Cp1250Source>(held) : nullptr;
    CsvReader reader(decoded ? static_cast<ByteSource &>(*decoded) : held, delimiter_, ReadColumns, 1024);
    for (std::size_t i = 0; i < LinesSearchedForHeader; ++i) {
        const CsvReader::Row *row = reader.Next();
        if (!row)
            return 0;
        std::vector<std::string> names;
        if (row->Problem != CsvProblem::None || !HeaderNames(row, delimiter_, names).empty())
            continue;
        std::string problem;
        JoinedColumns joined;
        std::vector<std::size_t> others;
        // For mapped columns the lookup is run for its `problem` alone; MappedHeader() finds the
        // columns again to keep them.
        const bool header = asked_.Mapped() ? (static_cast<void>(ColumnsOfHeader(asked_, names, problem, &joined)),
                                               problem.empty())
                                            : CaptionColumns(names, others).has_value();
        if (header)
            return i;
    }
    return 0;
}

std::string CsvSource::MappedHeader()
{
    const CsvReader::Row *row = reader_.Next();
    if (row)
        headerLine_ = row->Line;
    std::vector<std::string> names;
    std::string problem = HeaderNames(row, delimiter_, names);
    if (problem.empty()) {
        // Later rows must match the header's own count, not five: a header of 7 names asks for 7
        // fields.
        fields_ = row->FieldCount;
        columns_ = ColumnsOfHeader(asked_, names, problem, &joined_);
    }
    return problem;
}

}  // namespace kovirda::data
