#include "data/common/message_line.h"
#include "data/import/replace.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "data/common/data_file_place.h"
#include "data/common/translation.h"
#include "data/import/backup.h"
#include "data/import/change_list.h"
#include "data/import/import.h"
#include "data/import/write_journal.h"
#include "data/import/write_report.h"
#include "data/import/journal_recovery.h"
#include "data/import/record_changes.h"
#include "data/import/stop_signals.h"
#include "rules/error_text.h"
#include "rules/record_text.h"
#include "storage/data_file.h"
#include "system/file_system.h"
#include "system/io_error.h"

namespace kovirda::data {
namespace {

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
                  WithThousands(changes.Removed), WithThousands(stored));
}

TAddressRecord StoredRecord(RecordFile &file, std::int64_t index)
{
    TAddressRecord record{};
    file.ReadBytesAt(index * std::int64_t{RecordSize}, reinterpret_cast<char *>(&record), RecordSize);
    return record;
}

// A journal of the same records but for the telephones a spreadsheet took for numbers, which
// come from the stored records as they were.
std::unique_ptr<WriteJournal> WithStoredPhones(WriteJournal &journal, RecordFile &file,
                                                const std::vector<PhoneFix> &fixes, const std::string &dataFile,
                                                bool scratch)
{
    std::unique_ptr<WriteJournal> kept =
        scratch ? WriteJournal::Scratch() : OnDataFile(dataFile, [&] { return std::make_unique<WriteJournal>(dataFile); });
    std::size_t next = 0;
    std::int64_t index = 0;
    journal.Replay([&](std::span<const TAddressRecord> records) {
        for (TAddressRecord record : records) {
            if (next < fixes.size() && fixes[next].New == index)
                record.Phone = StoredRecord(file, fixes[next++].Old).Phone;
            kept->Add(record);
            ++index;
        }
    });
    return kept;
}

// What happened to the telephones, naming the records (the first ten) and the first telephone.
std::string PhonesText(const std::vector<PhoneFix> &fixes, RecordFile &file, WriteJournal &journal, bool refused)
{
    std::string numbers;
    for (std::size_t i = 0; i < fixes.size() && i < 10; ++i)
        numbers += (numbers.empty() ? "" : ", ") + WithThousands(fixes[i].New + 1);
    if (fixes.size() > 10)
        numbers += Format(Plural(" and %lld more", " and %lld more", PluralCount(fixes.size() - 10)),
                          static_cast<long long>(fixes.size() - 10));
    std::string came;
    std::int64_t index = 0;
    journal.Replay([&](std::span<const TAddressRecord> records) {
        for (const TAddressRecord &record : records)
            if (index++ == fixes.front().New)
                came = std::string(ShownPart(record.Phone.Text()));
    });
    const std::string stored(ShownPart(StoredRecord(file, fixes.front().Old).Phone.Text()));
    const unsigned long count = PluralCount(fixes.size());
    return refused ? Format(Plural("record %s: the telephone came back from the spreadsheet as a number, without "
                                   "its leading zeros (%s for %s); refused under --strict, nothing was changed",
                                   "records %s: the telephones came back from the spreadsheet as numbers, without "
                                   "their leading zeros (%s for %s); refused under --strict, nothing was changed",
                                   count),
                            numbers, Quoted(came), Quoted(stored))
                   : Format(Plural("warning: record %s: the telephone came back from the spreadsheet as a number, "
                                   "without its leading zeros (%s for %s), and is kept as stored",
                                   "warning: records %s: the telephones came back from the spreadsheet as numbers, "
                                   "without their leading zeros (%s for %s), and are kept as stored",
                                   count),
                            numbers, Quoted(came), Quoted(stored));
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
// done, and a failure leaves the journal for the next command to finish. The runs of records
// whose bytes are there already, as the comparison found them, are not written again: a sheet
// edited in a few places rewrites those places alone, and nothing is read back to tell.
void Write(RecordFile &file, WriteJournal *journal, const std::vector<UnchangedRun> &unchanged, OutputStream &errors)
{
    if (!journal) {
        file.CutAfter(0);  // one call: the records are all there or none are
        return;
    }
    const HeldStopSignals held(ArrivedSignal::Drop);
    journal->Commit(file, 0, true);
    try {
        auto run = unchanged.begin();
        std::int64_t index = 0;
        journal->Replay([&](std::span<const TAddressRecord> records) {
            const std::int64_t last = index + static_cast<std::int64_t>(records.size());
            for (std::int64_t from = index; from < last;) {
                while (run != unchanged.end() && run->To <= from)
                    ++run;
                const bool kept = run != unchanged.end() && run->From <= from;
                const std::int64_t to = run == unchanged.end() ? last : std::min(last, kept ? run->To : run->From);
                if (!kept) {
                    file.Seek(static_cast<std::int32_t>(from));
                    file.WriteRecords(records.subspan(static_cast<std::size_t>(from - index),
                                                      static_cast<std::size_t>(to - from)));
                    file.StartWritingBehind();
                }
                from = to;
            }
            index = last;
        });
        file.CutAfter(static_cast<std::int32_t>(journal->Count()));
    } catch (...) {
        Tell(errors, Format(_("the replace was interrupted; its journal %s stays, and the next command of "
                              "kovirda-data finishes it"),
                            Visible(journal->Path())));
        throw;
    }
    RemoveJournal(*journal, errors);
}

}  // namespace

int Replace(RowSource &rows, const std::string &dataFile, ReplaceOptions options, OutputStream &out,
            OutputStream &errors)
{
    WriteReport report(errors, rows);
    // Where there are records, they are locked against other appends and copied into the backup
    // from the start, beside the reading of the rows.
    RecordFile file;
    std::optional<AppendLock> appending;
    std::unique_ptr<BackupCopy> backup;
    if (!options.DryRun) {
        OnDataFile(dataFile, [&] {
            OpenDataFile(file, dataFile, false, false);
            if (!file.IsOpen())
                return;
            appending.emplace(LockAndFinish(file, dataFile, errors));  // no import lands among the records
            backup = std::make_unique<BackupCopy>(file, dataFile);
        });
    }
    std::unique_ptr<WriteJournal> journal =
        ComposeRows(rows, dataFile, {options.Strict, false, false, true}, report, options.DryRun);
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
    std::string phones;  // what happened to the telephones a spreadsheet took for numbers
    std::int64_t stray = 0;  // bytes after the last whole record, which the replace drops
    // Compares, keeping the stored telephones the spreadsheet took for numbers; false where
    // --strict refuses them.
    const auto compare = [&](RecordFile &file) {
        comparison = CompareRecords(file, journal.get(), options.DryRun);
        if (comparison.PhoneFixes.empty())
            return true;
        phones = PhonesText(comparison.PhoneFixes, file, *journal, options.Strict);
        if (options.Strict)
            return false;
        journal = WithStoredPhones(*journal, file, comparison.PhoneFixes, dataFile, options.DryRun);
        comparison = CompareRecords(file, journal.get(), options.DryRun);
        return true;
    };
    OnDataFile(dataFile, [&] {
        if (!file.IsOpen())
            OpenDataFile(file, dataFile, journal != nullptr, options.DryRun);
        if (!file.IsOpen() || options.DryRun) {  // no file, and a dry run or nothing to store
            if (file.IsOpen())
                stray = file.Size() - std::int64_t{file.RecordCount()} * std::int64_t{RecordSize};
            if (compare(file) && options.DryRun) {
                WriteChangeList(comparison.Listed, file, journal.get(), options.WithSalary, out);
                comparison.Listed = {};
            }
            return;
        }
        if (!appending)  // the file was made just now
            appending.emplace(LockAndFinish(file, dataFile, errors));
        KeepWindowsAway(file, Format(_("%s is open in a Kovirda window, which may show a record the replace "
                                       "would remove or change, so nothing was changed. Close the Kovirda "
                                       "window first, then run the replace again"),
                                     DataFilePlace(dataFile)));
        // The records there are read through a descriptor of their own: FAT through FUSE (fusefat)
        // reads a file at the wrong place on a descriptor that has written it.
        RecordFile reader;
        reader.OpenReadOnlyAgain(file);
        stray = file.Size() - std::int64_t{file.RecordCount()} * std::int64_t{RecordSize};
        if (!compare(reader))
            return;
        if (RemovesTooMany(comparison.Counts) && !options.AllowRemoval) {
            refused = true;
            return;
        }
        if (comparison.Identical)
            return;  // nothing to write, and the backup of the last replace that changed something stays
        if (!backup)
            backup = std::make_unique<BackupCopy>(file, dataFile);
        backup->Keep(comparison.NewSize, comparison.NewDigest, journal.get());
        Write(file, journal.get(), comparison.Unchanged, errors);
    });
    backup.reset();
    appending.reset();  // the others wait no longer than the records take
    if (options.Strict && !phones.empty()) {
        errors.Write(phones + "\n");
        return 1;
    }
    if (refused) {
        Tell(errors, RemovalRefused(comparison.Counts));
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
        Tell(errors, Format(_("warning: the records were replaced, but what changed could not be written: %s"),
                            WithFullStop(error.what())));
    }
    report.WriteWarnings();
    if (!phones.empty())
        errors.Write(phones + "\n");
    if (stray > 0)
        errors.Write((options.DryRun
                          ? Format(Plural("warning: %s stray byte after the last record would be dropped",
                                          "warning: %s stray bytes after the last record would be dropped",
                                          PluralCount(stray)),
                                   WithThousands(stray))
                          : Format(Plural("warning: %s stray byte after the last record was dropped; %s keeps it",
                                          "warning: %s stray bytes after the last record were dropped; %s keeps them",
                                          PluralCount(stray)),
                                   WithThousands(stray), Visible(BackupPathFor(dataFile)))) +
                     "\n");
    return 0;
}

}  // namespace kovirda::data
