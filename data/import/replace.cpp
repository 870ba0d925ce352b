#include "data/import/replace.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "data/common/data_file_place.h"
#include "data/common/translation.h"
#include "data/import/backup.h"
#include "data/import/change_list.h"
#include "data/import/import.h"
#include "data/import/import_journal.h"
#include "data/import/import_report.h"
#include "data/import/journal_recovery.h"
#include "data/import/record_changes.h"
#include "data/import/stop_signals.h"
#include "rules/error_text.h"
#include "storage/data_file.h"
#include "storage/file_system.h"
#include "storage/io_error.h"

namespace kovirda::data {
namespace {

// Reads the file's records at `index`, as many as `wanted` and the file has, into `old`.
std::span<const TAddressRecord> StoredAt(RecordFile &file, std::int64_t stored, std::int64_t index,
                                         std::size_t wanted, std::vector<TAddressRecord> &old)
{
    old.resize(std::min<std::size_t>(wanted, static_cast<std::size_t>(std::max<std::int64_t>(stored - index, 0))));
    if (old.empty())
        return {};
    file.Seek(static_cast<std::int32_t>(index));
    return std::span<const TAddressRecord>(old).first(file.ReadRecords(old));
}

std::string Summary(const RecordCounts &changes)
{
    if (changes.Moved > 0)
        return Format(_("kept %s, moved %s, changed %s, added %s, removed %s"), WithThousands(changes.Kept),
                      WithThousands(changes.Moved), WithThousands(changes.Changed), WithThousands(changes.Added),
                      WithThousands(changes.Removed)) +
               "\n";
    return Format(_("kept %s, changed %s, added %s, removed %s"), WithThousands(changes.Kept),
                  WithThousands(changes.Changed), WithThousands(changes.Added), WithThousands(changes.Removed)) +
           "\n";
}

// Whether the records removed, those with nothing like them among the rows, are all of those
// stored or more than half of them: what a wrong file or a sheet cut short does.
bool RemovesTooMany(const RecordCounts &changes)
{
    const std::int64_t stored = changes.Kept + changes.Moved + changes.Changed + changes.Removed;
    return changes.Removed > 0 && (changes.Removed == stored || changes.Removed * 2 > stored);
}

std::string RemovalRefused(const RecordCounts &changes)
{
    const std::int64_t stored = changes.Kept + changes.Moved + changes.Changed + changes.Removed;
    return Format(Plural("the replace would remove %s of the %s records stored, which no row holds any more; "
                         "nothing was changed. Give --allow-removal if that is meant",
                         "the replace would remove %s of the %s records stored, which no row holds any more; "
                         "nothing was changed. Give --allow-removal if that is meant",
                         PluralCount(stored)),
                  WithThousands(changes.Removed), WithThousands(stored)) +
           "\n";
}

// Opens the data file, creating it only when `create`; left closed where there is none.
void OpenDataFile(RecordFile &file, const std::string &path, bool create, bool dryRun)
{
    if (create && !dryRun) {
        file.Open(path);
        return;
    }
    try {
        dryRun ? file.OpenReadOnly(path) : file.OpenExisting(path);
    } catch (const IoError &error) {
        if (error.Code() != IoCode::FileNotFound)
            throw;
    }
}

// Writes the journal's records over the file's from record 0 and cuts it after them. The
// journal is committed first, so that a replace stopped in any way is finished by the next
// command; from then on `kovirda-data undo` is the way back, so a stop signal waits until it is
// done, and a failure leaves the journal for the next command to finish. A record whose bytes
// are there already is not written again: a sheet edited in a few places rewrites those places
// alone.
void Write(RecordFile &file, ImportJournal *journal, OutputStream &errors)
{
    const std::int64_t stored = file.RecordCount();
    if (!journal) {
        file.CutAfter(0);  // one call: the records are all there or none are
        return;
    }
    const HeldStopSignals held;
    journal->Commit(file, 0, true);
    try {
        std::vector<TAddressRecord> old;
        std::int64_t index = 0;
        journal->Replay([&](std::span<const TAddressRecord> records) {
            const std::span<const TAddressRecord> there = StoredAt(file, stored, index, records.size(), old);
            const auto unchanged = [&](std::size_t i) {
                return i < there.size() && std::memcmp(&records[i], &there[i], RecordSize) == 0;
            };
            for (std::size_t from = 0; from < records.size();) {
                std::size_t to = from;
                while (to < records.size() && !unchanged(to))
                    ++to;
                if (to > from) {
                    file.Seek(static_cast<std::int32_t>(index + static_cast<std::int64_t>(from)));
                    file.WriteRecords(records.subspan(from, to - from));
                }
                while (to < records.size() && unchanged(to))
                    ++to;
                from = to;
            }
            index += static_cast<std::int64_t>(records.size());
        });
        file.CutAfter(static_cast<std::int32_t>(journal->Count()));
    } catch (...) {
        errors.Write("kovirda-data: " +
                     Format(_("the replace was interrupted; its journal %s stays, and the next command of "
                              "kovirda-data finishes it"),
                            Visible(journal->Path())) +
                     "\n");
        throw;
    }
    RemoveJournal(*journal, errors);
}

}  // namespace

int Replace(RowSource &rows, const std::string &dataFile, ReplaceOptions options, OutputStream &out,
            OutputStream &errors)
{
    ImportReport report(errors, rows);
    std::unique_ptr<ImportJournal> journal =
        ComposeRows(rows, dataFile, {options.Strict, false, false}, report, options.DryRun);
    report.WriteHints();
    if (report.Refused() > 0)
        return 1;
    if (!journal && options.NoHeader) {
        errors.Write(std::string(_("the input holds no row; with --no-header an empty input may be a mistake, so "
                                   "the records are kept (a CSV file of only the header row removes them all)")) +
                     "\n");
        return 1;
    }
    Comparison comparison;
    bool refused = false;
    OnDataFile(dataFile, [&] {
        RecordFile file;
        OpenDataFile(file, dataFile, journal != nullptr, options.DryRun);
        if (!file.IsOpen() || options.DryRun) {  // no file, and a dry run or nothing to store
            comparison = CompareRecords(file, journal.get(), options.DryRun);
            if (options.DryRun) {
                WriteChangeList(comparison.Listed, file, journal.get(), options.WithSalary, out);
                comparison.Listed = {};
            }
            return;
        }
        const AppendLock appending = LockAndFinish(file, dataFile, errors);  // no import lands among the records
        comparison = CompareRecords(file, journal.get(), false);
        if (RemovesTooMany(comparison.Counts) && !options.AllowRemoval) {
            refused = true;
            return;
        }
        if (comparison.Identical)
            return;  // nothing to write, and the backup of the last replace that changed something stays
        KeepBackup(file, dataFile, comparison.NewSize, comparison.NewDigest);
        Write(file, journal.get(), errors);
    });
    if (refused) {
        errors.Write("kovirda-data: " + RemovalRefused(comparison.Counts));
        return 1;
    }
    try {
        errors.Flush();
    } catch (const std::exception &) {
        // Nothing more can be said there; the records are in.
    }
    try {
        out.Write(Summary(comparison.Counts));
        out.Flush();
    } catch (const std::exception &error) {
        if (options.DryRun)
            throw;
        errors.Write("kovirda-data: " +
                     Format(_("warning: the records were replaced, but what changed could not be written: %s"),
                            WithFullStop(error.what())) +
                     "\n");
    }
    report.WriteWarnings();
    return 0;
}

}  // namespace kovirda::data
