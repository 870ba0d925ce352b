#pragma once
// What writes a workbook: worksheets one after another, each opened with its header row and
// filled with records in order. The .xlsx and .ods writers implement it.

#include <string>

#include "data/common/progress.h"
#include "data/sheets/sheet_layout.h"
#include "storage/address_record.h"

namespace kovirda::data {

class SheetWriter {
public:
    virtual ~SheetWriter() = default;
    // Begins a worksheet with the bold, frozen header row of the five captions.
    virtual void StartSheet(const std::string &name, const ColumnWidths &widths) = 0;
    // One row: four text cells as the window shows the texts, and the salary as an integer.
    virtual void WriteRecord(const TAddressRecord &record) = 0;
    // Completes the file at the path the writer was made for; raises when it cannot.
    virtual void Finish() = 0;
};

// Writes the first `count` records of `file`, from its start, to `writer`: a new worksheet
// each time one is full, so that no record is left out.
void WriteSheets(RecordFile &file, std::int64_t count, SheetWriter &writer, Progress &progress);

}  // namespace kovirda::data
