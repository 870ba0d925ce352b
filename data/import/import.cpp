#include "data/common/message_line.h"
#include "data/import/import.h"

#include <memory>

#include "data/common/data_file_place.h"
#include "data/common/progress.h"
#include "data/import/duplicate_filter.h"
#include "data/import/write_journal.h"
#include "data/import/write_report.h"
#include "data/import/journal_recovery.h"
#include "data/import/row_composer.h"
#include "data/import/stop_signals.h"
#include "data/import/stored_rows.h"
#include "data/common/translation.h"
#include "rules/error_text.h"
#include "storage/data_file.h"
#include "system/io_error.h"

namespace kovirda::data {

namespace {

// ComposeRows once over the rows of `rows`; ReadAgain from the source leaves it, and all it made
// goes with it: the journal, which has no name yet, and what was read of the data file.
std::unique_ptr<WriteJournal> ComposeOnce(RowSource &rows, const std::string &dataFile, ImportOptions options,
                                          WriteReport &report, bool scratch)
{
    std::unique_ptr<WriteJournal> journal;
    const auto made = [&] {
        if (!journal)
            journal = scratch ? WriteJournal::Scratch()
                              : OnDataFile(dataFile, [&] { return std::make_unique<WriteJournal>(dataFile); });
        return journal.get();
    };
    std::unique_ptr<DuplicateFilter> duplicates;  // read once a row is to be taken
    const auto duplicate = [&](const TAddressRecord &composed) {
        if (!options.SkipDuplicates)
            return false;
        if (!duplicates)
            duplicates = OnDataFile(dataFile, [&] { return std::make_unique<DuplicateFilter>(dataFile); });
        return OnDataFile(dataFile, [&] { return duplicates->Seen(composed); });
    };
    // Rows counted on a terminal where the source tells nothing itself: a workbook's rows come out
    // of a compressed archive, standard input has no size.
    Progress progress = rows.ShowsProgress() ? Progress() : Progress::RowsOnStandardError("import");
    RowComposer composer;
    std::unique_ptr<StoredRows> stored;  // read once a row is refused
    TAddressRecord record;
    const auto take = [&](const SourceRow *row) {
        if (!row->LeftOut.empty()) {
            report.LeftOut(*row, options.Strict);
            return;
        }
        if (row->Refusal.empty())
            made();
        ComposedRow composed = composer.Compose(*row, record);
        if (!composed.Refusal.empty() && options.KeepStoredRows && row->Refusal.empty()) {
            if (!stored)
                stored = OnDataFile(dataFile, [&] { return std::make_unique<StoredRows>(dataFile); });
            if (const TAddressRecord *kept = stored->Find(*row)) {
                record = *kept;
                composed = {};
            }
        }
        if (!composed.Refusal.empty())
            report.Refuse(*row, composed);
        else if (options.Strict && (Changed(composed.Stored) || !row->Changes.empty()))
            report.RefuseChanges(*row, composed.Stored);
        else if (report.Refused() > 0 && !options.SkipRefused)
            return;  // only checked
        else if (duplicate(record))
            report.SkipDuplicate();
        else {
            made()->Add(record);
            report.Appended(*row, composed.Stored);
        }
    };
    while (const SourceRow *row = rows.Next()) {
        progress.Advance(1);
        take(row);
        if (rows.Settled())
            report.Release();
    }
    report.Release();
    return journal;
}

}  // namespace

std::unique_ptr<WriteJournal> ComposeRows(RowSource &rows, const std::string &dataFile, ImportOptions options,
                                           WriteReport &report, bool scratch)
{
    // A workbook's sheet is read once, its rows taken before its merged areas are known, and, in
    // the rare file where one hides a cell, all taken again. Nothing is written to the data file
    // before the rows are all read, and what is told of them waits until they are final.
    rows.MayReadAgain();
    for (;;) {
        try {
            return ComposeOnce(rows, dataFile, options, report, scratch);
        } catch (const ReadAgain &) {
            report.StartOver();
        } catch (...) {
            try {
                report.Release();  // the rows before the failure, as far as they were read
            } catch (const std::exception &) {
                // The failure is the one to report.
            }
            throw;
        }
    }
}

namespace {

// Appends the journal's records at the record count, as "Kiírás" appends one: the journal is
// committed first, so that an append stopped in any way is finished by the next command. Should
// a write or the sync fail, or a stop signal come, the file is cut back to its records as they
// were and the journal goes.
void Append(const std::string &path, WriteJournal &journal, OutputStream &errors)
{
    RecordFile file;
    file.Open(path);
    const AppendLock appending = LockAndFinish(file, path, errors);
    const std::int32_t count = file.RecordCount();
    if (count + journal.Count() - 1 > LastReachableRecord)
        throw IoError(IoCode::OutOfReach);  // the last one would start past a seek's reach
    const HeldStopSignals held(ArrivedSignal::Drop);
    journal.Commit(file, count);
    file.Seek(count);
    try {
        journal.Replay([&](std::span<const TAddressRecord> records) {
            ThrowIfStopped(held);
            file.WriteRecords(records);
            file.StartWritingBehind();
        });
        ThrowIfStopped(held);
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
    RemoveJournal(journal, errors);
}

}  // namespace

int Import(RowSource &rows, const std::string &dataFile, ImportOptions options, OutputStream &out,
           OutputStream &errors)
{
    WriteReport report(errors, rows);
    std::unique_ptr<WriteJournal> journal = ComposeRows(rows, dataFile, options, report);
    report.WriteHints();
    if (report.Refused() > 0 && !options.SkipRefused)
        return 1;
    const std::int64_t added = journal ? journal->Count() : 0;
    // Nothing to add creates no data file: an interrupted import was finished before the rows
    // were read, as for every command.
    if (added > 0)
        OnDataFile(dataFile, [&] { Append(dataFile, *journal, errors); });
    // Where both streams go to one place, the count comes after the refusals and before the
    // warnings about the rows it counts.
    try {
        errors.Flush();
    } catch (const std::exception &) {
        // Nothing more can be said there; the records are in.
    }
    try {
        out.Write(std::to_string(added) + "\n");
        out.Flush();
    } catch (const std::exception &error) {
        // The records are in: failing to say how many must not read as a failed import.
        Tell(errors, Format(Plural("warning: %s record was imported, but the count could not be written: %s",
                                   "warning: %s records were imported, but their count could not be "
                                   "written: %s",
                                   PluralCount(added)),
                            WithThousands(added), WithFullStop(error.what())));
    }
    report.WriteWarnings();
    if (options.SkipRefused && report.Refused() > 0)
        report.WriteLeftOut();
    report.WriteDuplicatesLeftOut();
    // Every row refused is a failure even where refused rows are left out: nothing was imported.
    return added == 0 && report.Refused() > 0 && report.DuplicatesSkipped() == 0 ? 1 : 0;
}

}  // namespace kovirda::data
