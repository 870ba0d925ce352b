#include "data/import.h"

#include "data/csv_reader.h"
#include "data/data_file_place.h"
#include "data/header_row.h"
#include "data/import_report.h"
#include "data/input_stream.h"
#include "data/record_spool.h"
#include "data/row_composer.h"
#include "storage/data_file.h"
#include "storage/io_error.h"

namespace kovirda::data {
namespace {

// Every row after the header composed into `spool`, each refused one reported; once a row is
// refused, the rows after it are only checked, unless refused rows are to be left out.
void ComposeRows(CsvReader &reader, const ImportRequest &request, RecordSpool &spool, ImportReport &report)
{
    RowComposer composer;
    TAddressRecord record;
    while (const CsvReader::Row *row = reader.Next()) {
        const ComposedRow composed = composer.Compose(*row, record);
        if (!composed.Refusal.empty())
            report.Refuse(row->Line, composed);
        else if (request.Strict && Changed(composed.Stored))
            report.RefuseChanges(row->Line, composed.Stored);
        else if (report.RefusedRows() == 0 || request.SkipRefused) {
            spool.Add(record);
            report.Appended(row->Line, composed.Stored);
        }
    }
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

}  // namespace

int Import(const ImportRequest &request, OutputStream &out, OutputStream &errors)
{
    InputFile input(request.Csv);
    Cp1250Source decoded(input);
    ByteSource &source = request.Encoding == CsvEncoding::Windows1250 ? static_cast<ByteSource &>(decoded) : input;
    CsvReader reader(source, request.Delimiter, HeaderKeptFields, RowComposer::KeptBytes);
    if (const std::string problem = HeaderProblem(reader.Next(), request.Delimiter); !problem.empty()) {
        errors.Write(RefusalReport(1, problem));
        return 1;
    }

    RecordSpool spool;
    ImportReport report(errors);
    ComposeRows(reader, request, spool, report);
    report.WriteHints();
    if (report.RefusedRows() > 0 && !request.SkipRefused)
        return 1;

    OnDataFile(request.DataFile, [&] { Append(request.DataFile, spool); });
    // Where both streams go to one place, the count comes after the refusals and before the
    // warnings about the rows it counts.
    errors.Flush();
    out.Write(std::to_string(spool.Count()) + "\n");
    out.Flush();
    report.WriteWarnings();
    if (request.SkipRefused && report.RefusedRows() > 0)
        report.WriteLeftOut();
    return 0;
}

}  // namespace kovirda::data
