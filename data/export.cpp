#include "data/export.h"

#include "data/csv_writer.h"
#include "data/jsonl_writer.h"
#include "data/record_batches.h"
#include "storage/data_file.h"

namespace kovirda::data {

void Export(const ExportRequest &request, OutputStream &out)
{
    RecordFile file;
    file.OpenReadOnly(request.DataFile);
    const std::int64_t count = file.Size() / std::int64_t{RecordSize};
    if (request.Format == ExportFormat::Csv) {
        CsvWriter writer(out, request.Delimiter);
        writer.WriteHeader();
        ForEachBatch(file, count, [&](std::int64_t, std::span<const TAddressRecord> records) {
            writer.WriteRecords(records);
        });
    } else {
        JsonLinesWriter writer(out);
        ForEachBatch(file, count, [&](std::int64_t first, std::span<const TAddressRecord> records) {
            writer.WriteRecords(first, records);
        });
    }
}

}  // namespace kovirda::data
