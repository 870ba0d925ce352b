#include "data/export.h"

#include "data/csv_writer.h"
#include "data/jsonl_writer.h"
#include "data/each_record.h"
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
        ForEachRecord(file, count, [&](std::int64_t, const TAddressRecord &record) {
            writer.WriteRecord(record);
        });
    } else {
        JsonLinesWriter writer(out);
        ForEachRecord(file, count, [&](std::int64_t index, const TAddressRecord &record) {
            writer.WriteRecord(index, record);
        });
    }
}

}  // namespace kovirda::data
