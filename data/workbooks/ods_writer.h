#pragma once
// Records as an OpenDocument spreadsheet (.ods). The rows of content.xml stream to a nameless
// temporary file, which libzip compresses into the archive when it is finished, so memory stays
// flat however many records there are.

#include <memory>
#include <string>
#include <vector>

#include "data/common/output_stream.h"
#include "data/sheets/sheet_writer.h"
#include "system/file_system.h"

namespace kovirda::data {

class OdsWriter : public SheetWriter {
public:
    // `path` is written when Finish runs; `place` names the file in error texts.
    OdsWriter(std::string path, std::string place);
    ~OdsWriter() override;

    void StartSheet(const std::string &name, const ColumnWidths &widths) override;
    void WriteRecord(const TAddressRecord &record) override;
    void Finish() override;

private:
    void AppendTextCell(const std::string &text);
    void EndSheet();

    std::int64_t rows_ = 0;  // the rows of the sheet being written, its header's included
    std::string path_, place_;
    Descriptor content_;  // content.xml, nameless, which the archive reads when it is finished
    std::unique_ptr<OutputStream> out_;
    std::vector<std::string> sheets_;
    std::string row_;  // the row being written, kept for its room
};

}  // namespace kovirda::data
