// Finding and loading kovirda-data-sheets.so, the first time a workbook is read or written.

#include <filesystem>
#include <system_error>
#include <vector>

#include "data/common/program_folder.h"
#include "data/common/translation.h"
#include "data/sheets/workbook_module.h"
#include "rules/error_text.h"
#include "storage/shared_module.h"

namespace kovirda::data {
namespace {

// Where the module may be, in the order looked at: where the package puts it, relative to the
// program (so a copy installed under any prefix finds its own); beside the program, as in the
// build folder; where this build installs it.
std::vector<std::filesystem::path> Places()
{
    const std::filesystem::path program = ProgramFolder();
    if (program.empty())
        return {KOVIRDA_SHEETS_MODULE};
    return {(program / KOVIRDA_SHEETS_MODULE_FROM_BINDIR).lexically_normal(),
            program / std::filesystem::path(KOVIRDA_SHEETS_MODULE).filename(), KOVIRDA_SHEETS_MODULE};
}

const WorkbookFunctions *Load()
{
    const std::vector<std::filesystem::path> places = Places();
    for (const std::filesystem::path &place : places) {
        std::error_code failed;
        if (!std::filesystem::exists(place, failed))
            continue;
        try {
            const auto entry = reinterpret_cast<WorkbookModuleEntryFunction *>(
                ModuleSymbol(place.string(), WorkbookModuleEntry));
            return entry();
        } catch (const ModuleError &error) {
            throw std::runtime_error(Format(
                _("cannot read or write spreadsheets: the kovirda-cli package's file %s cannot be loaded: %s"),
                Visible(place.string()), error.what()));
        }
    }
    throw std::runtime_error(
        Format(_("cannot read or write spreadsheets: the kovirda-cli package's file %s is missing; reinstall the package"),
               Visible(places.front().string())));
}

}  // namespace

const WorkbookFunctions &Workbooks()
{
    static const WorkbookFunctions *const functions = Load();
    return *functions;
}

}  // namespace kovirda::data
