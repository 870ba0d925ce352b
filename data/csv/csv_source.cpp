#include "data/csv/csv_source.h"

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
    ReadAhead(ByteSource &source, std::size_t bytes) : source_(source), held_(bytes, '\0')
    {
        std::size_t got = 0;
        while (got < bytes) {
            const std::size_t part = source_.Read(held_.data() + got, bytes - got);
            if (part == 0)
                break;
            got += part;
        }
        held_.resize(got);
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

void TakeCsvRow(const CsvReader::Row &row, SourceRow &into)
{
    into.Clear(row.Line);
    if (row.Problem != CsvProblem::None) {
        into.Refusal = Describe(row.Problem);
    } else if (row.FieldCount != FieldCount) {
        into.Refusal = Format(_("expected %lld fields, found %lld"), FieldCount, row.FieldCount);
    } else {
        for (std::size_t i = 0; i < FieldCount; ++i) {
            into.Texts[i] = row.Field(i);
            into.Cut[i] = row.Cut(i);
        }
    }
}

CsvSource::CsvSource(const std::string &path, char delimiter, CsvEncoding encoding, std::size_t keptBytes)
    : file_(path),
      progress_(Progress::OnStandardError("import", file_.Size(), Progress::Unit::Bytes)),
      counted_(file_, progress_),
      input_(std::make_unique<ReadAhead>(counted_, LongestHeader + 1)),
      decoded_(encoding == CsvEncoding::Windows1250 ? std::make_unique<Cp1250Source>(*input_) : nullptr),
      delimiter_(delimiter),
      reader_(decoded_ ? static_cast<ByteSource &>(*decoded_) : *input_, delimiter, HeaderKeptFields, keptBytes)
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
        if (input_->Held().size() > LongestHeader && input_->Held().find('\n') == std::string_view::npos)
            problem = _("not a header row");
        else
            problem = HeaderProblem(reader_.Next(), delimiter_);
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
    TakeCsvRow(*row, row_);
    return &row_;
}

}  // namespace kovirda::data
