#pragma once
// The spreadsheet formats live in a module of their own, kovirda-data-sheets.so, with the
// libraries only they need (libzip, expat, libxlsxwriter, and what those bring). The program
// loads it the first time a workbook is read or written, so a CSV or JSON Lines run maps none
// of them. Both sides are built together, so C++ types cross freely.

#include <cstddef>
#include <memory>
#include <string>

#include "data/file_format.h"
#include "data/sheets/sheet_row.h"
#include "data/sheets/sheet_writer.h"

namespace kovirda::data {

// What the module offers, for the formats IsSpreadsheet names.
struct WorkbookFunctions {
    // Opens the workbook at `path` to read it row by row (OpenXlsx, OpenOds).
    std::unique_ptr<SheetReader> (*OpenReader)(FileFormat format, const std::string &path, std::size_t keptBytes);
    // A writer of a workbook at `path`, which `place` names in error texts.
    std::unique_ptr<SheetWriter> (*NewWriter)(FileFormat format, const std::string &path,
                                              const std::string &place);
};

// The module's one exported function, which returns its table.
inline constexpr const char *WorkbookModuleEntry = "kovirda_data_workbooks";
using WorkbookModuleEntryFunction = const WorkbookFunctions *();

// The module's table, loaded the first time it is asked for. A module that is missing or cannot
// be loaded raises an error that names its file.
[[nodiscard]] const WorkbookFunctions &Workbooks();

}  // namespace kovirda::data
