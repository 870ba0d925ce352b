// Finding and loading kovirda-data-sheets.so, the first time a workbook is read or written.

#include <string>
#include <string_view>
#include <vector>

#include "data/common/translation.h"
#include "data/sheets/workbook_module.h"
#include "rules/error_text.h"
#include "system/file_system.h"
#include "system/shared_module.h"

namespace kovirda::data {
namespace {

// Where the module may be, in the order looked at, both relative to the program, so that a copy
// installed under any prefix finds its own and never another installation's: where the package
// puts it; beside the program, as in the build folder. Where the system does not tell where the
// program is, the module is looked for nowhere.
std::vector<std::string> Places()
{
    const std::string program = ProgramFolder();
    if (program.empty())
        return {};
    return {LexicallyNormal(program + "/" + KOVIRDA_SHEETS_MODULE_FROM_BINDIR),
            program + "/" + NameOf(KOVIRDA_SHEETS_MODULE_FROM_BINDIR)};
}

// Refuses the module at `place` unless its stamp says it was built with this program's version.
void RequireOwnVersion(const std::string &place, const char *stamp)
{
    const std::string_view prefix = WorkbookModuleStamp;
    const std::string_view version = stamp && std::string_view(stamp).starts_with(prefix)
                                         ? std::string_view(stamp).substr(prefix.size())
                                         : std::string_view();
    if (version == KOVIRDA_VERSION)
        return;
    throw std::runtime_error(Format(
        _("cannot read or write spreadsheets: the kovirda-cli package's file %s belongs to version %s, and this "
          "program is version %s; reinstall the package"),
        Visible(place), version.empty() ? std::string(_("unknown")) : Visible(version), KOVIRDA_VERSION));
}

const WorkbookFunctions *Load()
{
    const std::vector<std::string> places = Places();
    for (const std::string &place : places) {
        if (!LeadsToFile(place))
            continue;
        try {
            const SharedModule module(place);
            RequireOwnVersion(place, static_cast<const char *>(module.FindSymbol(WorkbookModuleVersion)));
            const ProgramState program{ThisCatalogue(), ProgressLineClearer()};
            return reinterpret_cast<WorkbookModuleEntryFunction *>(module.Symbol(WorkbookModuleEntry))(&program);
        } catch (const ModuleError &error) {
            throw std::runtime_error(Format(
                _("cannot read or write spreadsheets: the kovirda-cli package's file %s cannot be loaded: %s"),
                Visible(place), error.what()));
        }
    }
    throw std::runtime_error(
        Format(_("cannot read or write spreadsheets: the kovirda-cli package's file %s is missing; reinstall the package"),
               Visible(places.empty() ? std::string(KOVIRDA_SHEETS_MODULE_FROM_BINDIR) : places.front())));
}

}  // namespace

const WorkbookFunctions &Workbooks()
{
    static const WorkbookFunctions *const functions = Load();
    return *functions;
}

}  // namespace kovirda::data
