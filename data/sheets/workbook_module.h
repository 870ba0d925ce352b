#pragma once
// The spreadsheet formats live in a module of their own, kovirda-data-sheets.so, with the
// libraries only they need (libzip, expat, libxlsxwriter, and what those bring). The program
// loads it the first time a workbook is read or written, so a CSV or JSON Lines run maps none
// of them. Both sides are built together, so C++ types cross freely; a module of another
// version is refused before its entry is called.

#include <cstddef>
#include <memory>
#include <string>

#include "data/common/file_format.h"
#include "data/common/progress.h"
#include "data/common/translation.h"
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

// What the module takes of the program's state instead of keeping copies of its own: the
// program's message catalogue and its way of clearing the progress line on show.
struct ProgramState {
    MessageCatalogue Messages;
    ClearProgressLineFunction *ClearProgressLine;
};

// The module's entry, which takes the program's state and returns the module's table.
inline constexpr const char *WorkbookModuleEntry = "kovirda_data_workbooks";
using WorkbookModuleEntryFunction = const WorkbookFunctions *(const ProgramState *program);
// The module's exported stamp: WorkbookModuleStamp followed by the version of the program it was
// built with (the project's VERSION). C++ types cross between the two, so the program loads a
// module of its own version alone: the stamp is read before the table is asked for.
inline constexpr const char *WorkbookModuleVersion = "kovirda_data_workbooks_version";
inline constexpr const char *WorkbookModuleStamp = "kovirda-data-sheets version ";

// The module's table, loaded the first time it is asked for. A module that is missing or cannot
// be loaded raises an error that names its file.
[[nodiscard]] const WorkbookFunctions &Workbooks();

}  // namespace kovirda::data
