#include "data/export.h"

#include <algorithm>

#include "data/csv/csv_writer.h"
#include "data/data_file_place.h"
#include "data/common/each_record.h"
#include "data/jsonl_writer.h"
#include "data/sheets/ods_writer.h"
#include "data/common/output_file.h"
#include "data/common/progress.h"
#include "data/sheets/xlsx_writer.h"
#include "storage/data_file.h"

namespace kovirda::data {
namespace {

void WriteRows(const ExportRequest &request, RecordFile &file, std::int64_t count, OutputStream &out,
               Progress &progress)
{
    if (request.Format == FileFormat::Csv) {
        CsvWriter writer(out, {request.Delimiter, request.Encoding, request.ByteOrderMark});
        writer.WriteHeader();
        ForEachRecord(file, count, progress, [&](std::int64_t, const TAddressRecord &record) {
            writer.WriteRecord(record);
        });
    } else {
        JsonLinesWriter writer(out);
        ForEachRecord(file, count, progress, [&](std::int64_t index, const TAddressRecord &record) {
            writer.WriteRecord(index, record);
        });
    }
}

void WriteFile(const ExportRequest &request, RecordFile &file, std::int64_t count, Progress &progress)
{
    // libzip replaces the .ods at the name it is given with a file of its own: that one needs a name.
    OutputFile output(request.Output, request.Format != FileFormat::Ods);
    if (request.Format == FileFormat::Xlsx) {
        XlsxWriter writer(output.TemporaryPath(), request.Output);
        WriteSheets(file, count, writer, progress);
    } else if (request.Format == FileFormat::Ods) {
        OdsWriter writer(output.TemporaryPath(), request.Output);
        WriteSheets(file, count, writer, progress);
    } else {
        OutputStream out(output.Fd(), request.Output);
        WriteRows(request, file, count, out, progress);
        out.Flush();
    }
    output.Commit();
}

void ExportRecords(const ExportRequest &request, OutputStream &out)
{
    RecordFile file;
    file.OpenReadOnly(request.DataFile);
    std::int64_t count = file.Size() / std::int64_t{RecordSize};
    if (request.Records >= 0)
        count = std::min(count, request.Records);
    Progress progress = Progress::OnStandardError("export", count, Progress::Unit::Records);
    if (request.Output.empty())
        WriteRows(request, file, count, out, progress);
    else
        WriteFile(request, file, count, progress);
}

}  // namespace

void Export(const ExportRequest &request, OutputStream &out)
{
    // The outputs' errors already name them: every I/O error left is the data file's.
    OnDataFile(request.DataFile, [&] { ExportRecords(request, out); });
}

}  // namespace kovirda::data
