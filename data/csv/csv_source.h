#pragma once
// The rows of a CSV file (or standard input) for the import: the first must be the header row
// an export writes; each one after it is handed over as its five fields.

#include <array>
#include <memory>
#include <vector>
#include <string>

#include "data/common/column_map.h"
#include "data/common/progress.h"
#include "data/common/row_source.h"
#include "data/csv/cp1250_csv.h"
#include "data/csv/csv_reader.h"

namespace kovirda::data {

// `row` as the import takes it into `into`, each field from its column: a quoting problem, a
// count of fields other than `fields` (unless 0) or too few for the columns is its refusal.
void TakeCsvRow(const CsvReader::Row &row, SourceRow &into, const FieldColumns &columns, std::size_t fields);
// The same for the five fields in order.
void TakeCsvRow(const CsvReader::Row &row, SourceRow &into);

class CsvSource : public RowSource {
public:
    // Opens `path` ("-" for standard input), raising its I/O error; the progress of reading it
    // shows on a terminal. Each field is kept up to `keptBytes`. The fields are read from the
    // columns `columns` names; without it, the first row must be the export's header.
    CsvSource(const std::string &path, char delimiter, CsvEncoding encoding, std::size_t keptBytes,
              const ColumnsAsked &columns = {});
    CsvSource(const CsvSource &) = delete;
    CsvSource &operator=(const CsvSource &) = delete;
    ~CsvSource() override;

    // The header row's problem, if any, comes as the refusal of line 1, and then the end.
    const SourceRow *Next() override;
    [[nodiscard]] bool ShowsProgress() const override { return progress_.Shows(); }

private:
    class ReadAhead;

    // Skips the lines before the header and reads it; the header's refusal, or empty.
    std::string Start();
    // How many of the first rows come before the header, found among them; 0 when the first
    // row is the header or none of them is.
    std::size_t RowsBeforeHeader();
    // Reads the header row and finds the columns named; the header's refusal, or empty.
    std::string MappedHeader();
    // Takes `row` into row_, its joined fields joined; a last totals row comes as left out.
    void Take(const CsvReader::Row &row);
    // The next row read, or nullptr at the end.
    const CsvReader::Row *Read();

    InputFile file_;
    Progress progress_;
    CountedSource counted_;
    std::unique_ptr<ReadAhead> input_;
    std::unique_ptr<Cp1250Source> decoded_;
    bool windows1250_;
    char delimiter_;
    CsvReader reader_;
    ColumnsAsked asked_;
    FieldColumns columns_ = ColumnsByPosition({});
    std::size_t fields_ = 5;  // the fields each row must have; 0: enough for the columns
    JoinedColumns joined_;
    std::array<std::string, 5> joinedTexts_, heldTexts_;
    std::vector<std::string_view> fieldsRead_;  // the fields of the row read, to tell a totals row
    std::vector<std::string> leftOut_;  // warnings about the input to hand over before its rows
    std::int64_t headerLine_ = 1;
    const CsvReader::Row *peeked_ = nullptr;  // read past a row that may be the last one
    bool drained_ = false;                   // the reader has returned its last row
    SourceRow row_;
    bool started_ = false, ended_ = false;
};

}  // namespace kovirda::data
