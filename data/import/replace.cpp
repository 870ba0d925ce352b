#include "data/import/replace.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

#include "data/common/data_file_place.h"
#include "data/common/translation.h"
#include "data/import/import.h"
#include "data/import/import_journal.h"
#include "data/import/import_report.h"
#include "data/import/journal_recovery.h"
#include "data/import/stop_signals.h"
#include "rules/error_text.h"
#include "storage/data_file.h"
#include "storage/file_system.h"
#include "storage/io_error.h"

namespace kovirda::data {
namespace {

// How long a replace waits for a window to close: 5 seconds.
constexpr int WindowTries = 51;
constexpr std::chrono::milliseconds WindowWait{100};

struct Counts {
    std::int64_t Kept = 0, Changed = 0, Added = 0, Removed = 0;
};

template <std::size_t Capacity>
bool SameText(const ShortString<Capacity> &a, const ShortString<Capacity> &b)
{
    const std::size_t length = std::min<std::size_t>(a.Length, Capacity);
    return a.Length == b.Length && std::memcmp(a.Chars.data(), b.Chars.data(), length) == 0;
}

// Whether two records show the same: their texts as far as their lengths, and the salary. Bytes
// past a text, which an older program may have left, are no part of what the user edited.
bool SameContent(const TAddressRecord &a, const TAddressRecord &b)
{
    return SameText(a.Name, b.Name) && SameText(a.City, b.City) && SameText(a.Address, b.Address) &&
           SameText(a.Phone, b.Phone) && a.Salary.Bytes == b.Salary.Bytes;
}

// Counts a batch of the journal's records against the file's at the same places; `old` holds
// those the file has, fewer than `records` where it ends.
void Tally(std::span<const TAddressRecord> records, std::span<const TAddressRecord> old, Counts &changes)
{
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i >= old.size())
            ++changes.Added;
        else if (SameContent(records[i], old[i]))
            ++changes.Kept;
        else
            ++changes.Changed;
    }
}

// Reads the file's records at `index`, as many as `records` holds and the file has, into `old`.
std::span<const TAddressRecord> StoredAt(RecordFile &file, std::int64_t stored, std::int64_t index,
                                         std::size_t wanted, std::vector<TAddressRecord> &old)
{
    old.resize(std::min<std::size_t>(wanted, static_cast<std::size_t>(std::max<std::int64_t>(stored - index, 0))));
    if (old.empty())
        return {};
    file.Seek(static_cast<std::int32_t>(index));
    return std::span<const TAddressRecord>(old).first(file.ReadRecords(old));
}

// What a replace would change, for --dry-run: the journal's records against the file's, place
// by place, a batch at a time; `file` is open, or closed where there is no file yet.
Counts Compare(ImportJournal *journal, RecordFile &file)
{
    Counts changes;
    const std::int64_t stored = file.IsOpen() ? file.RecordCount() : 0;
    std::vector<TAddressRecord> old;
    std::int64_t index = 0;
    if (journal) {
        journal->Replay([&](std::span<const TAddressRecord> records) {
            Tally(records, file.IsOpen() ? StoredAt(file, stored, index, records.size(), old)
                                         : std::span<const TAddressRecord>(),
                  changes);
            index += static_cast<std::int64_t>(records.size());
        });
    }
    changes.Removed = std::max<std::int64_t>(stored - index, 0);
    return changes;
}

std::string Summary(const Counts &changes)
{
    return Format(_("kept %s, changed %s, added %s, removed %s"), WithThousands(changes.Kept),
                  WithThousands(changes.Changed), WithThousands(changes.Added), WithThousands(changes.Removed)) +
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

// Writes the journal's records over the file's from record 0 and cuts it after them, and returns
// what changed. The journal is committed first, so that a replace stopped in any way is finished
// by the next command. Once committed, the replace cannot be undone (the old records are going),
// so a stop signal waits until it is done, and a failure leaves the journal for the next command
// to finish. Each batch is compared with the records still there before it is written, and a
// record whose bytes are there already is not written again: a sheet edited in a few places
// rewrites those places alone.
Counts Write(RecordFile &file, RecordFile &reader, ImportJournal *journal, OutputStream &errors)
{
    Counts changes;
    const std::int64_t stored = file.RecordCount();
    if (!journal) {
        changes.Removed = stored;
        file.CutAfter(0);  // one call: the records are all there or none are
        return changes;
    }
    const HeldStopSignals held;
    journal->Commit(file, 0, true);
    try {
        std::vector<TAddressRecord> old;
        std::int64_t index = 0;
        journal->Replay([&](std::span<const TAddressRecord> records) {
            const std::span<const TAddressRecord> there = StoredAt(reader, stored, index, records.size(), old);
            Tally(records, there, changes);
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
        changes.Removed = std::max<std::int64_t>(stored - index, 0);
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
    return changes;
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
    Counts changes;
    OnDataFile(dataFile, [&] {
        RecordFile file;
        OpenDataFile(file, dataFile, journal != nullptr, options.DryRun);
        if (!file.IsOpen()) {
            changes = Compare(journal.get(), file);  // no file, and a dry run or nothing to store
            return;
        }
        if (options.DryRun) {
            changes = Compare(journal.get(), file);
            return;
        }
        const AppendLock appending = LockAndFinish(file, dataFile, errors);  // no import lands among the records
        // A window shows a record by its place: it must not find the file changed under it, nor
        // shorter than the record it shows. It may be closing: a few seconds' wait.
        if (!file.KeepWindowsOut(WindowTries, WindowWait))
            throw std::runtime_error(Format(_("%s is open in a Kovirda window, which may show a record the replace "
                                              "would remove or change, so nothing was changed. Close the Kovirda "
                                              "window first, then run the replace again"),
                                            DataFilePlace(dataFile)));
        // The records there are read through a descriptor of their own: FAT through FUSE (fusefat)
        // reads a file at the wrong place on a descriptor that has written it.
        RecordFile reader;
        reader.OpenReadOnlyAgain(file);
        changes = Write(file, reader, journal.get(), errors);
    });
    try {
        errors.Flush();
    } catch (const std::exception &) {
        // Nothing more can be said there; the records are in.
    }
    try {
        out.Write(Summary(changes));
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
