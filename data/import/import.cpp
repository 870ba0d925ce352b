#include "data/import/import.h"

#include <memory>

#include "data/csv/cp1250_csv.h"
#include "data/csv/csv_reader.h"
#include "data/data_file_place.h"
#include "data/csv/header_row.h"
#include "data/import/import_journal.h"
#include "data/import/import_report.h"
#include "data/common/input_stream.h"
#include "data/import/journal_recovery.h"
#include "data/common/progress.h"
#include "data/import/row_composer.h"
#include "data/sheets/sheet_import.h"
#include "data/import/stop_signals.h"
#include "data/common/translation.h"
#include "rules/error_text.h"
#include "storage/data_file.h"
#include "storage/io_error.h"

namespace kovirda::data {
namespace {

// Every row after the header composed into `journal`, each refused one reported; once a row is
// refused, the rows after it are only checked, unless refused rows are to be left out.
void ComposeRows(CsvReader &reader, const ImportRequest &request, ImportJournal &journal, ImportReport &report)
{
    RowComposer composer;
    TAddressRecord record;
    while (const CsvReader::Row *row = reader.Next()) {
        const ComposedRow composed = composer.Compose(*row, record);
        if (!composed.Refusal.empty())
            report.Refuse(row->Line, composed);
        else if (request.Strict && Changed(composed.Stored))
            report.RefuseChanges(row->Line, composed.Stored);
        else if (report.RefusedRows() == 0 || request.SkipRefused) {
            journal.Add(record);
            report.Appended(row->Line, composed.Stored);
        }
    }
}

// Appends the journal's records at the record count, as "Kiírás" appends one: the journal is
// committed first, so that an append stopped in any way is finished by the next command. Should
// a write or the sync fail, or a stop signal come, the file is cut back to its records as they
// were and the journal goes.
void Append(const std::string &path, ImportJournal &journal, OutputStream &errors)
{
    RecordFile file;
    file.Open(path);
    const AppendLock appending = file.LockAppends();  // no other append takes the same place
    if (!appending.Held())
        errors.Write("kovirda-data: " +
                     Format(_("warning: the file system of %s takes no locks, so appends of other programs "
                              "cannot be kept from landing on the same place as this one"),
                            Visible(path)) +
                     "\n");
    FinishInterruptedImport(file, path, errors);  // an earlier import's records come first
    const std::int32_t count = file.RecordCount();
    if (journal.Count() == 0)
        return;
    if (count + journal.Count() - 1 > LastReachableRecord)
        throw IoError(IoCode::OutOfReach);  // the last one would start past a seek's reach
    const HeldStopSignals held;
    journal.Commit(file, count);
    file.Seek(count);
    try {
        journal.Replay([&](std::span<const TAddressRecord> records) {
            held.ThrowIfArrived();
            file.WriteRecords(records);
        });
        held.ThrowIfArrived();
        file.Sync();
    } catch (...) {
        try {
            file.CutAfter(count);
            journal.Remove();
        } catch (const std::exception &) {
            // The first failure is the one to report; a journal left is finished later.
        }
        throw;
    }
    try {
        journal.Remove();
    } catch (const std::exception &error) {
        // The records are on the disk: the next command finds them all there and removes it.
        errors.Write("kovirda-data: " + Format(_("warning: %s"), WithFullStop(error.what())) + "\n");
    }
}

// The input with its first bytes read ahead, to see that a first row ends somewhere near.
class ReadAhead : public ByteSource {
public:
    ReadAhead(ByteSource &source, std::size_t bytes) : source_(source), held_(bytes, '\0')
    {
        std::size_t got = 0;
        while (got < bytes) {
            const std::size_t part = source_.Read(held_.data() + got, bytes - got);
            if (part == 0)
                break;
            got += part;
        }
        held_.resize(got);
    }
    [[nodiscard]] std::string_view Held() const { return held_; }
    std::size_t Read(char *into, std::size_t room) override
    {
        if (at_ == held_.size())
            return source_.Read(into, room);
        const std::size_t size = held_.copy(into, room, at_);
        at_ += size;
        return size;
    }

private:
    ByteSource &source_;
    std::string held_;
    std::size_t at_ = 0;
};

// The longest first row taken for a header: far longer than the header, and short enough that
// input with no line end in sight (a device, a binary file) is refused at once.
constexpr std::size_t LongestHeader = 64 * 1024;

// Every CSV row after the header composed into a journal for `request`'s data file, which it
// returns; nothing when the first row is not the header, which is reported.
std::unique_ptr<ImportJournal> ComposeCsv(const ImportRequest &request, ImportReport &report, OutputStream &errors)
{
    InputFile file(request.Csv);
    Progress progress = Progress::OnStandardError("import", file.Size(), Progress::Unit::Bytes);
    CountedSource counted(file, progress);
    ReadAhead input(counted, LongestHeader + 1);
    if (input.Held().size() > LongestHeader && input.Held().find('\n') == std::string_view::npos) {
        errors.Write(RefusalReport(1, _("not a header row")));
        return nullptr;
    }
    Cp1250Source decoded(input);
    ByteSource &source = request.Encoding == CsvEncoding::Windows1250 ? static_cast<ByteSource &>(decoded) : input;
    CsvReader reader(source, request.Delimiter, HeaderKeptFields, RowComposer::KeptBytes);
    if (const std::string problem = HeaderProblem(reader.Next(), request.Delimiter); !problem.empty()) {
        errors.Write(RefusalReport(1, problem));
        return nullptr;
    }
    auto journal = OnDataFile(request.DataFile, [&] { return std::make_unique<ImportJournal>(request.DataFile); });
    ComposeRows(reader, request, *journal, report);
    progress.Clear();  // all is read
    report.WriteHints();
    return journal;
}

}  // namespace

int Import(const ImportRequest &request, OutputStream &out, OutputStream &errors)
{
    ImportReport report(errors);
    std::unique_ptr<ImportJournal> journal;
    if (IsSpreadsheet(request.Format)) {
        journal = OnDataFile(request.DataFile, [&] { return std::make_unique<ImportJournal>(request.DataFile); });
        if (ComposeSheets(request.Csv, request.Format, *journal, errors) > 0)
            return 1;
    } else {
        journal = ComposeCsv(request, report, errors);
        if (!journal || (report.RefusedRows() > 0 && !request.SkipRefused))
            return 1;
    }

    OnDataFile(request.DataFile, [&] { Append(request.DataFile, *journal, errors); });
    // Where both streams go to one place, the count comes after the refusals and before the
    // warnings about the rows it counts.
    try {
        errors.Flush();
    } catch (const std::exception &) {
        // Nothing more can be said there; the records are in.
    }
    try {
        out.Write(std::to_string(journal->Count()) + "\n");
        out.Flush();
    } catch (const std::exception &error) {
        // The records are in: failing to say how many must not read as a failed import.
        errors.Write("kovirda-data: " +
                     Format(ngettext("warning: %lld record was imported, but the count could not be written: %s",
                                     "warning: %lld records were imported, but their count could not be "
                                     "written: %s",
                                     PluralCount(journal->Count())),
                            journal->Count(), WithFullStop(error.what())) +
                     "\n");
    }
    report.WriteWarnings();
    if (request.SkipRefused && report.RefusedRows() > 0)
        report.WriteLeftOut();
    return 0;
}

}  // namespace kovirda::data
