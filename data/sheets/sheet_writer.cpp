#include "data/sheets/sheet_writer.h"

#include "data/common/each_record.h"

namespace kovirda::data {

void WriteSheets(RecordFile &file, std::int64_t count, SheetWriter &writer, Progress &progress)
{
    // The widths are known before the first row: an .ods file holds them ahead of its rows.
    const ColumnWidths widths = MeasureColumns(file, count);
    file.Seek(0);
    writer.StartSheet(SheetName(0), widths);
    ForEachRecord(file, count, progress, [&](std::int64_t index, const TAddressRecord &record) {
        if (index > 0 && index % RecordsPerSheet == 0)
            writer.StartSheet(SheetName(index / RecordsPerSheet), widths);
        writer.WriteRecord(record);
    });
    writer.Finish();
}

}  // namespace kovirda::data
