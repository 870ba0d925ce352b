#include "data/csv/csv_source.h"

#include <algorithm>

#include "data/common/translation.h"
#include "data/csv/header_row.h"

namespace kovirda::data {
namespace {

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
    std::size_t Read(char *into, std::size_t room) override
    {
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
    for (const std::optional<std::size_t> &column : columns)
        least = std::max(least, column ? *column + 1 : 0);
    if (row.Problem != CsvProblem::None) {
        into.Refusal = Describe(row.Problem);
    } else if (fields > 0 && row.FieldCount != fields) {
        into.Refusal = Format(_("expected %lld fields, found %lld"), fields, row.FieldCount);
    } else if (row.FieldCount < least) {
        into.Refusal = Format(_("expected at least %lld fields, found %lld"), least, row.FieldCount);
    } else {
        for (std::size_t i = 0; i < columns.size(); ++i) {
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

CsvSource::CsvSource(const std::string &path, char delimiter, CsvEncoding encoding, std::size_t keptBytes,
                     const ColumnsAsked &columns)
    : file_(path),
      progress_(Progress::OnStandardError("import", file_.Size(), Progress::Unit::Bytes)),
      counted_(file_, progress_),
      input_(std::make_unique<ReadAhead>(counted_, LongestHeader + 1, encoding == CsvEncoding::Windows1250)),
      decoded_(encoding == CsvEncoding::Windows1250 ? std::make_unique<Cp1250Source>(*input_) : nullptr),
      delimiter_(delimiter),
      reader_(decoded_ ? static_cast<ByteSource &>(*decoded_) : *input_, delimiter, ReadColumns, keptBytes),
      asked_(columns)
{
}

CsvSource::~CsvSource() = default;

const SourceRow *CsvSource::Next()
{
    if (ended_)
        return nullptr;
    if (!started_) {
        started_ = true;
        std::string problem;
        if (asked_.NoHeader) {
            columns_ = ColumnsByPosition(asked_);
            fields_ = asked_.Mapped() ? 0 : FieldCount;
        } else if (input_->Held().size() > LongestHeader && input_->Held().find('\n') == std::string_view::npos) {
            problem = _("not a header row");
        } else if (asked_.Mapped()) {
            problem = MappedHeader();
        } else {
            problem = HeaderProblem(reader_.Next(), delimiter_, [this] { return reader_.Next(); });
        }
        if (!problem.empty()) {
            ended_ = true;
            row_.Clear(1);
            row_.Refusal = problem;
            return &row_;
        }
    }
    const CsvReader::Row *row = reader_.Next();
    if (!row) {
        ended_ = true;
        progress_.Clear();  // all is read
        return nullptr;
    }
    TakeCsvRow(*row, row_, columns_, fields_);
    return &row_;
}

std::string CsvSource::MappedHeader()
{
    const CsvReader::Row *row = reader_.Next();
    std::vector<std::string> names;
    std::string problem = HeaderNames(row, delimiter_, names);
    if (problem.empty()) {
        fields_ = row->FieldCount;
        columns_ = ColumnsOfHeader(asked_, names, problem);
    }
    return problem;
}

}  // namespace kovirda::data
