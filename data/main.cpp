// kovirda-data: the command-line companion of the Kovirda window. It exports, imports, replaces,
// finds and checks the records of the data file, and undoes the last replace; it needs no display.

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "rules/error_text.h"
#include "data/common/message_line.h"
#include "data/check.h"
#include "data/common/data_file_place.h"
#include "data/command_line.h"
#include "data/export.h"
#include "data/csv/csv_source.h"
#include "data/find.h"
#include "data/import/backup.h"
#include "data/import/import.h"
#include "data/import/replace.h"
#include "data/import/row_composer.h"
#include "data/sheets/sheet_source.h"
#include "data/sheets/workbook_module.h"
#include "data/vcard/vcard_source.h"
#include "data/import/journal_recovery.h"
#include "data/common/output_stream.h"
#include "data/import/stop_signals.h"
#include "data/common/translation.h"
#include "system/stop_signals.h"
#include "system/terminal.h"

using namespace kovirda::data;

namespace {

// Whether standard input starts as a vCard does: BEGIN:VCARD, after a byte order mark, blank
// lines or spaces, in any letter case.
bool IsVcardStart()
{
    std::string_view start = StartOfStandardInput(64);
    if (start.starts_with("\xEF\xBB\xBF"))
        start.remove_prefix(3);
    start.remove_prefix(std::min(start.size(), start.find_first_not_of(" \t\r\n")));
    constexpr std::string_view Begin = "BEGIN:VCARD";
    return start.size() >= Begin.size() &&
           std::equal(Begin.begin(), Begin.end(), start.begin(),
                      [](char a, char b) { return a == (b >= 'a' && b <= 'z' ? b - 'a' + 'A' : b); });
}

// The import's rows, by their format; the input is opened here, before the data file is touched.
std::unique_ptr<RowSource> OpenRows(const Request &request)
{
    if (IsSpreadsheet(request.Format))
        return std::make_unique<SheetSource>(
            Workbooks().OpenReader(request.Format, request.Rows, RowComposer::KeptBytes), request.Columns);
    if (request.Format == FileFormat::Vcard || (request.Rows == "-" && !request.FormatGiven && IsVcardStart()))
        return std::make_unique<VcardSource>(request.Rows, RowComposer::KeptBytes);
    return std::make_unique<CsvSource>(request.Rows, request.Delimiter, request.Encoding, RowComposer::KeptBytes,
                                       request.Columns);
}

int Run(const Request &request, OutputStream &out, OutputStream &errors)
{
    std::optional<std::int64_t> readable;  // where only the records before a waiting import are read
    if (request.What != Action::Help && request.What != Action::Version)
        readable = OnDataFile(request.DataFile, [&] { return FinishInterruptedWrite(request.DataFile, errors); });
    switch (request.What) {
    case Action::Help: out.Write(UsageText()); return 0;
    case Action::Version: out.Write("kovirda-data " KOVIRDA_VERSION "\n"); return 0;
    case Action::Export:
        Export({request.DataFile, request.Format, request.Delimiter, request.Encoding, request.ByteOrderMark,
                request.Output, request.WithSalary, request.Version.value_or(VcardVersion::V3), readable.value_or(-1)},
               out, errors);
        return 0;
    case Action::Import:
        return Import(*OpenRows(request), request.DataFile, request.Importing, out, errors);
    case Action::Replace:
        return Replace(*OpenRows(request), request.DataFile,
                       {request.Importing.Strict, request.DryRun, request.Columns.NoHeader, request.AllowRemoval,
                        request.WithSalary},
                       out, errors);
    case Action::Undo: return Undo(request.DataFile, out, errors);
    case Action::Check: return Check(request.DataFile, out);
    case Action::Find:
        return Find({request.DataFile, request.Text, kovirda::TerminalColumns(STDOUT_FILENO)}, out);
    }
    return 2;
}

// Writes out what is held, and tells nothing more if that fails too: the error being
// reported matters more.
void FlushQuietly(OutputStream &stream) noexcept
{
    try {
        stream.Flush();
    } catch (const std::exception &) {
    }
}

}  // namespace

int main(int argc, char *argv[])
{
    // A file-size limit must come back as a failed write ("Disk full"), not end the program.
    kovirda::IgnoreFileSizeLimit();

    OutputStream out(STDOUT_FILENO, Untranslated{N_("standard output")});
    OutputStream errors(STDERR_FILENO, Untranslated{N_("standard error")});
    Request request;
    try {
        request = ParseCommandLine(std::vector<std::string_view>(argv + 1, argv + argc));
    } catch (const UsageError &error) {
        errors.Write(MessageLine(error.what()) + _("Try 'kovirda-data --help' for more information.") + "\n");
        FlushQuietly(errors);
        return 2;
    }
    // An import's count written to a closed pipe is a warning, not the end of the program: its
    // records are in by then. (During the append itself the signal is held and undoes it.)
    if (request.What == Action::Import || request.What == Action::Replace || request.What == Action::Undo)
        kovirda::IgnoreClosedPipes();
    try {
        const int status = Run(request, out, errors);
        out.Flush();
        FlushQuietly(errors);  // what the program did stands, whether or not it could say more
        return status;
    } catch (const Stopped &stopped) {
        FlushQuietly(out);
        Tell(errors, stopped.what());
        FlushQuietly(errors);
        return 128 + stopped.Signal();
    } catch (const std::exception &error) {
        FlushQuietly(out);
        errors.Write(kovirda::WithFullStop(error.what()) + "\n");
        FlushQuietly(errors);
        return 2;
    }
}
