// Any bytes imported as CSV rows: the import's reader, given them in pieces of any size, must
// find exactly the rows, fields, line numbers and problems that a small reader of the same rules
// written here finds in the whole text at once; and composing every row it reads must refuse it
// or give a record whose texts fit their fields, whatever quotes, line ends and broken UTF-8
// the input holds. Inputs reach 100 KB, past the longest field a row keeps.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/csv/csv_reader.h"
#include "data/csv/csv_source.h"
#include "data/import/row_composer.h"
#include "tests/data/capture.h"

namespace {

using kovirda::data::CsvProblem;

struct RefRow {
    std::int64_t line = 0;
    std::vector<std::string> fields;
    CsvProblem problem = CsvProblem::None;
};

// RFC 4180 as the import reads it, over the whole text.
std::vector<RefRow> ReferenceRows(std::string_view text, char delimiter)
{
    std::vector<RefRow> rows;
    std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    std::int64_t line = 1;
    const auto skipLine = [&] {
        const std::size_t lf = text.find('\n', at);
        at = lf == std::string_view::npos ? text.size() : lf + 1;
        line += lf == std::string_view::npos ? 0 : 1;
    };
    while (at < text.size()) {
        RefRow row;
        row.line = line;
        for (;;) {
            std::string field;
            if (text[at] == '"') {
                ++at;
                bool closed = false;
                while (at < text.size()) {
                    if (text[at] == '"' && at + 1 < text.size() && text[at + 1] == '"') {
                        field += '"';
                        at += 2;
                    } else if (text[at] == '"') {
                        ++at;
                        closed = true;
                        break;
                    } else {
                        line += text[at] == '\n' ? 1 : 0;
                        field += text[at++];
                    }
                }
                row.fields.push_back(field);
                if (!closed) {
                    row.problem = CsvProblem::UnclosedQuote;
                    break;
                }
                if (at < text.size() && text[at] != delimiter && text[at] != '\r' && text[at] != '\n') {
                    row.problem = CsvProblem::TextAfterClosingQuote;
                    skipLine();
                    break;
                }
            } else {
                while (at < text.size() && text[at] != delimiter && text[at] != '"' &&
                       text[at] != '\r' && text[at] != '\n')
                    field += text[at++];
                row.fields.push_back(field);
                if (at < text.size() && text[at] == '"') {
                    row.problem = CsvProblem::QuoteInUnquotedField;
                    skipLine();
                    break;
                }
            }
            if (at == text.size())
                break;
            const char end = text[at++];
            if (end == delimiter) {
                if (at == text.size()) {
                    row.fields.emplace_back();
                    break;
                }
                continue;
            }
            if (end == '\r' && (at == text.size() || text[at] != '\n')) {
                row.problem = CsvProblem::BareCarriageReturn;
                skipLine();
                break;
            }
            at += end == '\r' ? 1 : 0;
            ++line;
            break;
        }
        rows.push_back(row);
    }
    return rows;
}

[[noreturn]] void Finding(const std::string &what)
{
    std::fprintf(stderr, "FINDING: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // The first bytes choose the delimiter, the size of the pieces the input comes in, and how
    // much of a field the reader keeps.
    if (size < 3 || size > 100'000)
        return 0;
    const char delimiter = data[0] % 2 == 0 ? ',' : ';';
    const std::size_t piece = 1 + data[1] % 64u;
    const std::size_t keptBytes = data[2] % 2 == 0 ? 1 + data[2] % 40u : kovirda::data::RowComposer::KeptBytes;
    const std::string text(reinterpret_cast<const char *>(data) + 3, size - 3);

    const std::vector<RefRow> expected = ReferenceRows(text, delimiter);
    kovirda::testing::PiecewiseSource source(text, piece);
    kovirda::data::CsvReader reader(source, delimiter, kovirda::data::RowComposer::FieldCount, keptBytes);
    kovirda::data::RowComposer composer;
    std::size_t index = 0;
    while (const kovirda::data::CsvReader::Row *row = reader.Next()) {
        if (index >= expected.size())
            Finding("a row more than the reference finds, on line " + std::to_string(row->Line));
        const RefRow &want = expected[index++];
        const std::string where = "row " + std::to_string(index) + " (line " + std::to_string(want.line) + ")";
        if (row->Line != want.line || row->FieldCount != want.fields.size() || row->Problem != want.problem)
            Finding(where + ": line " + std::to_string(row->Line) + ", " + std::to_string(row->FieldCount) +
                    " fields, problem " + std::to_string(static_cast<int>(row->Problem)) + "; expected " +
                    std::to_string(want.fields.size()) + " fields, problem " +
                    std::to_string(static_cast<int>(want.problem)));
        for (std::size_t i = 0; i < row->Kept(); ++i) {
            if (row->Field(i) != std::string_view(want.fields[i]).substr(0, keptBytes) ||
                row->Cut(i) != (want.fields[i].size() > keptBytes))
                Finding(where + ": field " + std::to_string(i) + " differs");
        }
        kovirda::TAddressRecord record{};
        kovirda::data::SourceRow taken;
        kovirda::data::TakeCsvRow(*row, taken);
        const std::string refusal = composer.Compose(taken, record).Refusal;
        if (refusal.empty() && (record.Name.Length > 50 || record.City.Length > 80 ||
                                record.Address.Length > 50 || record.Phone.Length > 20 ||
                                record.Name.Length == 0 || record.Phone.Length == 0 || record.Filled != 1))
            Finding(where + ": a composed record breaks the layout");
    }
    if (index != expected.size())
        Finding("the reference finds " + std::to_string(expected.size()) + " rows, the reader " +
                std::to_string(index));
    return 0;
}
