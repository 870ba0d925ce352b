#include "data/import/journal_recovery.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

#include "data/import/import_journal.h"
#include "data/common/translation.h"
#include "storage/io_error.h"

namespace kovirda::data {
namespace {

bool AllZero(std::string_view bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == '\0'; });
}

// True when the places of the journal's records hold nothing but its records, zero bytes, or a
// record cut short; `complete` tells whether every record is there whole.
bool OnlyTheJournalThere(RecordFile &file, ImportJournal &journal, bool &complete)
{
    const std::int64_t size = file.Size();
    const std::int64_t start = journal.At() * std::int64_t{RecordSize};
    const std::int64_t end = start + journal.Count() * std::int64_t{RecordSize};
    if (size < start)
        return false;  // the file is shorter than it was when the import began
    complete = size >= end;
    bool only = true;
    std::int64_t index = journal.At();
    std::vector<char> stored(RecordSize);
    journal.Replay([&](std::span<const TAddressRecord> records) {
        for (const TAddressRecord &record : records) {
            const std::int64_t offset = index++ * std::int64_t{RecordSize};
            auto length = static_cast<std::size_t>(std::clamp<std::int64_t>(size - offset, 0, RecordSize));
            if (length == 0)
                continue;
            length = file.ReadBytesAt(offset, stored.data(), length);
            const std::string_view there(stored.data(), length);
            const std::string_view expected(reinterpret_cast<const char *>(&record), length);
            complete = complete && there == expected;
            only = only && (there == expected || AllZero(there));
        }
    });
    // Past the journal's records, records of others may follow only once every one is there.
    return only && (complete || size <= end);
}

}  // namespace

void FinishInterruptedImport(RecordFile &file, const std::string &dataFile, OutputStream &errors)
{
    const std::string path = JournalPathFor(dataFile);
    const std::unique_ptr<ImportJournal> journal = ImportJournal::OpenNamed(path);
    if (!journal)
        return;
    bool complete = false;
    if (!OnlyTheJournalThere(file, *journal, complete))
        throw JournalConflict(
            Format(ngettext("%s: an import of %lld record into %s was stopped, and records %lld to %lld now hold "
                            "other data, so it cannot be finished; nothing was changed. Check the file, then "
                            "remove the journal",
                            "%s: an import of %lld records into %s was stopped, and records %lld to %lld now hold "
                            "other data, so it cannot be finished; nothing was changed. Check the file, then "
                            "remove the journal",
                            PluralCount(journal->Count())),
                   path, journal->Count(), dataFile, journal->At(), journal->At() + journal->Count() - 1));
    if (!complete) {
        file.Seek(static_cast<std::int32_t>(journal->At()));
        journal->Replay([&](std::span<const TAddressRecord> records) { file.WriteRecords(records); });
        file.Sync();
    }
    journal->Remove();
    errors.Write("kovirda-data: " +
                 Format(ngettext("finished an interrupted import of %lld record",
                                 "finished an interrupted import of %lld records", PluralCount(journal->Count())),
                        journal->Count()) +
                 "\n");
}

void FinishInterruptedImport(const std::string &dataFile, OutputStream &errors)
{
    struct stat st {};
    if (::stat(JournalPathFor(dataFile).c_str(), &st) != 0)
        return;
    RecordFile file;
    file.Open(dataFile);
    const std::optional<AppendLock> appending = file.TryLockAppends();
    if (!appending)
        return;  // the import is still running: it finishes its own work
    FinishInterruptedImport(file, dataFile, errors);
}

}  // namespace kovirda::data
