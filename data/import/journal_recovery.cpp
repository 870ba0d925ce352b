#include "data/import/journal_recovery.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "data/import/import_journal.h"
#include "data/common/translation.h"
#include "rules/error_text.h"
#include "storage/file_system.h"
#include "storage/io_error.h"

namespace kovirda::data {
namespace {

enum class Found { Part, Whole, Other };

// What lies where the journal's records go: a part of them (each byte the journal's, a zero, or
// in the first record a byte of the fragment the import overwrote), all of them, or anything
// else.
Found WhatIsThere(RecordFile &file, ImportJournal &journal)
{
    const std::int64_t size = file.Size();
    const std::int64_t start = journal.At() * std::int64_t{RecordSize};
    const std::int64_t end = start + journal.Count() * std::int64_t{RecordSize};
    if (size < start)
        return Found::Other;  // the file is shorter than it was when the import began
    bool whole = size >= end, ours = true;
    std::int64_t index = journal.At();
    const std::string &fragment = journal.Fragment();
    std::vector<char> stored(RecordSize);
    journal.Replay([&](std::span<const TAddressRecord> records) {
        for (const TAddressRecord &record : records) {
            const std::int64_t offset = index++ * std::int64_t{RecordSize};
            auto length = static_cast<std::size_t>(std::clamp<std::int64_t>(size - offset, 0, RecordSize));
            if (length == 0 || !ours)
                continue;
            length = file.ReadBytesAt(offset, stored.data(), length);
            const auto *expected = reinterpret_cast<const char *>(&record);
            for (std::size_t i = 0; i < length; ++i) {
                const char there = stored[i];
                whole = whole && there == expected[i];
                ours = ours && (there == expected[i] || there == '\0' ||
                                (offset == start && i < fragment.size() && there == fragment[i]));
            }
            whole = whole && length == RecordSize;
        }
    });
    if (whole)
        return Found::Whole;
    // Past the journal's records, records of others may follow only once every one is there.
    return ours && size <= end ? Found::Part : Found::Other;
}

std::string NotAJournalText(const std::string &path, const std::string &dataFile)
{
    return Format(_("%s: this is not the journal of an import into %s, or one cut short, so nothing was "
                    "changed. Check the last records of the file (kovirda-data export), then remove this file"),
                  Visible(path), Visible(dataFile));
}

// The journal at `path`; nullptr where there is none.
std::unique_ptr<ImportJournal> OpenJournal(const std::string &path, const std::string &dataFile)
{
    try {
        return ImportJournal::OpenNamed(path);
    } catch (const NotAJournal &) {
        throw JournalConflict(NotAJournalText(path, dataFile));
    }
}

// Refuses a journal made for another file than `file`.
void RequireItsFile(RecordFile &file, const ImportJournal &journal, const std::string &dataFile)
{
    if (journal.DataFile() && *journal.DataFile() != file.Identity())
        throw JournalConflict(
            Format(Plural("%s: this journal of an interrupted import of %lld record was made for another "
                          "file than %s (a copy, or one since replaced), so it was not applied and nothing "
                          "was changed. Remove it once you know the file it was made for needs nothing more",
                          "%s: this journal of an interrupted import of %lld records was made for another "
                          "file than %s (a copy, or one since replaced), so it was not applied and nothing "
                          "was changed. Remove it once you know the file it was made for needs nothing more",
                          PluralCount(journal.Count())),
                   Visible(journal.Path()), journal.Count(), Visible(dataFile)));
}

}  // namespace

void FinishInterruptedImport(RecordFile &file, const std::string &dataFile, OutputStream &errors)
{
    const std::string &path = file.JournalPath();
    const std::unique_ptr<ImportJournal> journal = OpenJournal(path, dataFile);
    if (!journal)
        return;
    RequireItsFile(file, *journal, dataFile);
    if (journal->Replaces()) {
        // Whatever the file holds, old records or some of the new ones, the new ones go over it.
        try {
            file.Seek(0);
            journal->Replay([&](std::span<const TAddressRecord> records) { file.WriteRecords(records); });
        } catch (const NotAJournal &) {
            throw JournalConflict(NotAJournalText(path, dataFile));
        }
        file.CutAfter(static_cast<std::int32_t>(journal->CutTo()));
        journal->Remove();
        errors.Write("kovirda-data: " +
                     Format(Plural("finished an interrupted replace by %lld record",
                                   "finished an interrupted replace by %lld records", PluralCount(journal->Count())),
                            journal->Count()) +
                     "\n");
        return;
    }
    Found found = Found::Other;
    try {
        found = WhatIsThere(file, *journal);
    } catch (const NotAJournal &) {
        throw JournalConflict(NotAJournalText(path, dataFile));
    }
    if (found == Found::Other)
        throw JournalConflict(
            Format(Plural("%s: an import of %lld record into %s was stopped, and records %lld to %lld now hold "
                          "other data, so it cannot be finished; nothing was changed. Check the file, then "
                          "remove the journal",
                          "%s: an import of %lld records into %s was stopped, and records %lld to %lld now hold "
                          "other data, so it cannot be finished; nothing was changed. Check the file, then "
                          "remove the journal",
                          PluralCount(journal->Count())),
                   Visible(path), journal->Count(), Visible(dataFile), journal->At() + 1,
                   journal->At() + journal->Count()));
    if (found == Found::Part) {
        file.Seek(static_cast<std::int32_t>(journal->At()));
        journal->Replay([&](std::span<const TAddressRecord> records) { file.WriteRecords(records); });
        file.Sync();
    }
    journal->Remove();
    errors.Write("kovirda-data: " +
                 Format(Plural("finished an interrupted import of %lld record",
                               "finished an interrupted import of %lld records", PluralCount(journal->Count())),
                        journal->Count()) +
                 "\n");
}

std::optional<std::int64_t> FinishInterruptedImport(const std::string &dataFile, OutputStream &errors)
{
    const std::string path = JournalPathFor(ResolvedPath(dataFile));
    if (!Exists(path))
        return std::nullopt;
    RecordFile file;
    try {
        file.OpenExisting(dataFile);
    } catch (const IoError &error) {
        if (error.Code() != IoCode::AccessDenied)
            return std::nullopt;  // the command itself says what is wrong with the file
        // A user who may only read: the records before the import's place are as they were.
        file.OpenReadOnly(dataFile);
        const std::unique_ptr<ImportJournal> journal = OpenJournal(path, dataFile);
        if (!journal)
            return std::nullopt;
        RequireItsFile(file, *journal, dataFile);
        if (journal->Replaces()) {
            // Part old records, part new ones, maybe: none of them is to be trusted.
            errors.Write("kovirda-data: " +
                         Format(_("warning: an interrupted replace of the records of %s waits to be finished by "
                                  "someone who may write the file; every record is left out"),
                                Visible(dataFile)) +
                         "\n");
            return 0;
        }
        errors.Write("kovirda-data: " +
                     Format(Plural("warning: an interrupted import of %lld record into %s waits to be finished "
                                   "by someone who may write the file; records from %lld on are left out",
                                   "warning: an interrupted import of %lld records into %s waits to be finished "
                                   "by someone who may write the file; records from %lld on are left out",
                                   PluralCount(journal->Count())),
                            journal->Count(), Visible(dataFile), journal->At() + 1) +
                     "\n");
        return journal->At();
    }
    const std::optional<AppendLock> appending = file.TryLockAppends();
    if (!appending)
        return std::nullopt;  // the import is still running: it finishes its own work
    FinishInterruptedImport(file, dataFile, errors);
    return std::nullopt;
}

AppendLock LockAndFinish(RecordFile &file, const std::string &dataFile, OutputStream &errors)
{
    AppendLock appending = file.LockAppends();  // no other append takes the same place
    if (!appending.Held())
        errors.Write("kovirda-data: " +
                     Format(_("warning: the file system of %s takes no locks, so appends of other programs "
                              "cannot be kept from landing on the same place as this one"),
                            Visible(dataFile)) +
                     "\n");
    FinishInterruptedImport(file, dataFile, errors);  // an earlier import's records come first
    return appending;
}

void RemoveJournal(ImportJournal &journal, OutputStream &errors)
{
    try {
        journal.Remove();
    } catch (const std::exception &error) {
        errors.Write("kovirda-data: " + Format(_("warning: %s"), WithFullStop(error.what())) + "\n");
    }
}

}  // namespace kovirda::data
