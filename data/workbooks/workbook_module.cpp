// The entry of kovirda-data-sheets.so: the workbook readers and writers, for the program that
// loads it (workbook_module.h).

#include "data/sheets/workbook_module.h"

#include "data/workbooks/ods_reader.h"
#include "data/workbooks/ods_writer.h"
#include "data/workbooks/xlsx_reader.h"
#include "data/workbooks/xlsx_writer.h"

#include <type_traits>

namespace kovirda::data {
namespace {

// Any format other than Xlsx is opened as .ods, so a format added to FileFormat needs its own
// branch here and in NewWriter.
std::unique_ptr<SheetReader> OpenReader(FileFormat format, const std::string &path, std::size_t keptBytes)
{
    if (format == FileFormat::Xlsx)
        return OpenXlsx(path, keptBytes);
    return OpenOds(path, keptBytes);
}

std::unique_ptr<SheetWriter> NewWriter(FileFormat format, const std::string &path, const std::string &place)
{
    if (format == FileFormat::Xlsx)
        return std::make_unique<XlsxWriter>(path, place);
    return std::make_unique<OdsWriter>(path, place);
}

// Filled by position, so the order must match the members of WorkbookFunctions. It has static
// storage, so the pointer handed out below stays good while the module is loaded.
constexpr WorkbookFunctions Functions{OpenReader, NewWriter};

}  // namespace
}  // namespace kovirda::data

// The extern "C" also gives this const array external linkage, which a namespace-scope const
// otherwise lacks.
extern "C" __attribute__((visibility("default"))) const char kovirda_data_workbooks_version[] =
    "kovirda-data-sheets version " KOVIRDA_VERSION;

extern "C" __attribute__((visibility("default"))) const kovirda::data::WorkbookFunctions *kovirda_data_workbooks(
    const kovirda::data::ProgramState *program)
{
    // `program` must not be null: it is read unchecked, before the table is returned.
    kovirda::data::ShareCatalogue(program->Messages);
    kovirda::data::ShareProgressLine(program->ClearProgressLine);
    return &kovirda::data::Functions;
}

// An extern "C" symbol's name carries no parameter types, so a changed signature is caught here at
// compile time.
static_assert(std::is_same_v<decltype(kovirda_data_workbooks), kovirda::data::WorkbookModuleEntryFunction>);
