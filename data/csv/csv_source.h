#pragma once
// The rows of a CSV file (or standard input) for the import: the first must be the header row
// an export writes; each one after it is handed over as its five fields.

#include <memory>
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

    // Reads the header row and finds the columns named; the header's refusal, or empty.
    std::string MappedHeader();

    InputFile file_;
    Progress progress_;
    CountedSource counted_;
    std::unique_ptr<ReadAhead> input_;
    std::unique_ptr<Cp1250Source> decoded_;
    char delimiter_;
    CsvReader reader_;
    ColumnsAsked asked_;
    FieldColumns columns_ = ColumnsByPosition({});
    std::size_t fields_ = 5;  // the fields each row must have; 0: enough for the columns
    SourceRow row_;
    bool started_ = false, ended_ = false;
};

}  // namespace kovirda::data
