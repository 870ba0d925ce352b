#include "data/export.h"

#include "data/csv_writer.h"
#include "data/data_file_place.h"
#include "data/jsonl_writer.h"
#include "data/each_record.h"
#include "storage/data_file.h"

namespace kovirda::data {
namespace {

void ExportRecords(const ExportRequest &request, OutputStream &out)
{
    RecordFile file;
    file.OpenReadOnly(request.DataFile);
    const std::int64_t count = file.Size() / std::int64_t{RecordSize};
    Progress progress = Progress::OnStandardError("export", count, Progress::Unit::Records);
    if (request.Format == ExportFormat::Csv) {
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

}  // namespace

void Export(const ExportRequest &request, OutputStream &out)
{
    // The output's errors already name it: every I/O error left is the data file's.
    OnDataFile(request.DataFile, [&] { ExportRecords(request, out); });
}

}  // namespace kovirda::data
