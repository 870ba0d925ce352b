#include "data/import.h"

#include "rules/field_captions.h"
#include "data/csv_reader.h"
#include "data/csv_writer.h"
#include "data/input_stream.h"
#include "data/record_spool.h"
#include "data/row_composer.h"
#include "data/sheet_import.h"
#include "storage/data_file.h"
#include "storage/io_error.h"

namespace kovirda::data {
namespace {

bool IsHeader(const CsvReader::Row &row)
{
    if (row.Problem != CsvProblem::None || row.FieldCount != FieldCaptions.size())
        return false;
    for (std::size_t i = 0; i < FieldCaptions.size(); ++i) {
        if (row.Field(i) != FieldCaptions[i])
            return false;
    }
    return true;
}

// Why the first row is not the header an export writes; empty when it is.
std::string HeaderProblem(const CsvReader::Row *row, char delimiter)
{
    if (row && IsHeader(*row))
        return {};
    std::string problem = "the first row must be the header " + CsvHeader(delimiter);
    if (!row)
        return problem + ", but the input is empty";
    // A field holding another likely delimiter: the file was written with that one.
    for (const char other : {',', ';', '\t'}) {
        bool seen = false;
        for (std::size_t i = 0; i < row->Kept(); ++i)
            seen = seen || row->Field(i).find(other) != std::string_view::npos;
        if (other != delimiter && seen && row->FieldCount != FieldCaptions.size()) {
            const std::string shown = other == '\t' ? "$'\\t'" : std::string{'\'', other, '\''};
            return problem + " (its fields seem separated by " + shown + ": try --delimiter " +
                   shown + ")";
        }
    }
    return problem;
}

// Every row after the header composed into `spool`, each refused one reported; once a row is
// refused, the rows after it are only checked. Returns how many were refused.
std::int64_t ComposeRows(CsvReader &reader, RecordSpool &spool, OutputStream &errors)
{
    RowComposer composer;
    std::int64_t refused = 0;
    TAddressRecord record;
    while (const CsvReader::Row *row = reader.Next()) {
        const std::string refusal = composer.Compose(*row, record);
        if (!refusal.empty()) {
            errors.Write(RefusalReport(row->Line, refusal));
            ++refused;
        } else if (refused == 0) {
            spool.Add(record);
        }
    }
    return refused;
}

// Appends the spooled records at the record count, as "Kiírás" appends one. Should a write or
// the sync fail, the file is cut back to its records as they were.
void Append(const std::string &path, RecordSpool &spool)
{
    RecordFile file;
    file.Open(path);
    const AppendLock appending = file.LockAppends();  // no other append takes the same place
    const std::int32_t count = file.RecordCount();
    if (spool.Count() == 0)
        return;
    if (count + spool.Count() - 1 > LastReachableRecord)
        throw IoError(IoCode::OutOfReach);  // the last one would start past a seek's reach
    file.Seek(count);
    try {
        spool.Replay([&](std::span<const TAddressRecord> records) { file.WriteRecords(records); });
        file.Sync();
    } catch (...) {
        try {
            file.CutAfter(count);
        } catch (const IoError &) {
            // The first failure is the one to report.
        }
        throw;
    }
}

// Every CSV row after the header composed into `spool`; returns how many were refused.
std::int64_t ComposeCsv(const ImportRequest &request, RecordSpool &spool, OutputStream &errors)
{
    InputFile input(request.Csv);
    CsvReader reader(input, request.Delimiter, RowComposer::FieldCount, RowComposer::KeptBytes);
    if (const std::string problem = HeaderProblem(reader.Next(), request.Delimiter);
        !problem.empty()) {
        errors.Write("line 1: " + problem + "\n");
        return 1;
    }
    return ComposeRows(reader, spool, errors);
}

}  // namespace

int Import(const ImportRequest &request, OutputStream &out, OutputStream &errors)
{
    RecordSpool spool;
    const std::int64_t refused = IsSpreadsheet(request.Format)
                                     ? ComposeSheets(request.Csv, request.Format, spool, errors)
                                     : ComposeCsv(request, spool, errors);
    if (refused > 0)
        return 1;

    Append(request.DataFile, spool);
    out.Write(std::to_string(spool.Count()) + "\n");
    return 0;
}

}  // namespace kovirda::data
