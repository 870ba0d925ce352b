#pragma once
// Records as an .xlsx workbook, written by libxlsxwriter in its constant-memory mode: each row
// goes to a temporary file as it is written, so memory stays flat however many records there are.

#include <string>

#include "data/sheets/sheet_writer.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace kovirda::data {

class XlsxWriter : public SheetWriter {
public:
    // `path` is written when Finish runs; `place` names the file in error texts.
    XlsxWriter(const std::string &path, std::string place);
    ~XlsxWriter() override;

    void StartSheet(const std::string &name, const ColumnWidths &widths) override;
    void WriteRecord(const TAddressRecord &record) override;
    void Finish() override;

private:
    void Check(int error);
    void WriteText(int column, const std::string &text);

    std::string place_;
    lxw_workbook *workbook_ = nullptr;
    lxw_worksheet *sheet_ = nullptr;
    lxw_format *bold_ = nullptr, *text_ = nullptr, *boldText_ = nullptr;
    unsigned row_ = 0;
    std::string escaped_;  // a text being written, kept for its room
};

// A text as an .xlsx cell holds it: "_xHHHH_" in the text itself gets its underscore escaped,
// or a reader would take it for an escaped character.
[[nodiscard]] std::string XlsxText(const std::string &text);

}  // namespace kovirda::data
