#include "data/common/message_line.h"
#include "data/import/journal_recovery.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "data/import/write_journal.h"
#include "data/common/translation.h"
#include "rules/error_text.h"
#include "system/file_system.h"
#include "system/io_error.h"

namespace kovirda::data {
namespace {

enum class Found { Part, Whole, Other };

// What lies where the journal's records go: a part of them (each byte the journal's, a zero, or
// in the first record a byte of the fragment the import overwrote), all of them, or anything
// else.
Found WhatIsThere(RecordFile &file, WriteJournal &journal)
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
std::unique_ptr<WriteJournal> OpenJournal(const std::string &path, const std::string &dataFile)
{
    try {
        return WriteJournal::OpenNamed(path);
    } catch (const NotAJournal &) {
        throw JournalConflict(NotAJournalText(path, dataFile));
    }
}

// Whether the `length` bytes at `there` may be a part of the record bytes `expected` written
// over what was: each the record's byte, a zero (a size grown before its bytes reached the disk),
// or the byte of `fragment` at its place.
bool PartOf(const char *there, std::size_t length, const char *expected, const std::string &fragment = {})
{
    for (std::size_t i = 0; i < length; ++i)
        if (there[i] != expected[i] && there[i] != '\0' && (i >= fragment.size() || there[i] != fragment[i]))
            return false;
    return true;
}

// The disk writes a sector at once: where a record was being written when the power went, its
// bytes on one side of a sector's start may be the new ones and those on the other the old.
constexpr std::int64_t SectorSize = 512;

// Whether the record at place `index` of a replace's file (`length` bytes at `there`) is one the
// replace may have left: the old record (`oldSum` its checksum, where there was one) or the old
// stray bytes (where `fragment` is them), the new one (`record`, where there is one) in part, or
// the two torn at a sector's start.
bool LeftByReplace(const char *there, std::size_t length, std::int64_t index, const char *record,
                   std::optional<std::uint64_t> oldSum, const std::string &fragment)
{
    if (oldSum && length == RecordSize && RecordsChecksum(there, length) == *oldSum)
        return true;
    if (!record)
        return !oldSum && length <= fragment.size() && fragment.compare(0, length, there, length) == 0;
    if (PartOf(there, length, record, fragment))
        return true;
    if (!oldSum || length != RecordSize)
        return false;
    const std::int64_t start = index * std::int64_t{RecordSize};
    for (std::int64_t cut = (start / SectorSize + 1) * SectorSize; cut < start + std::int64_t{RecordSize};
         cut += SectorSize) {
        const auto split = static_cast<std::size_t>(cut - start);
        if (PartOf(there, split, record) || PartOf(there + split, RecordSize - split, record + split))
            return true;
    }
    return false;
}

// Whether `file` is the one a replace's journal of the fourth format was made for, as the replace
// may have left it: each record the old one, the new one in part, or the two torn; its size
// between the old one's and the new one's.
bool LeftByItsReplace(RecordFile &file, WriteJournal &journal)
{
    const std::int64_t size = file.Size();
    const std::int64_t oldCount = journal.OldCount();
    const std::string &fragment = journal.Fragment();
    const std::int64_t oldSize = oldCount * std::int64_t{RecordSize} + std::int64_t(fragment.size());
    const std::int64_t newSize = journal.Count() * std::int64_t{RecordSize};
    if (size < std::min(oldSize, newSize) || size > std::max(oldSize, newSize))
        return false;
    const std::int64_t places = (size + std::int64_t{RecordSize} - 1) / std::int64_t{RecordSize};
    std::vector<char> stored;
    std::vector<std::uint64_t> sums;
    std::int64_t index = 0;
    bool left = true;
    // Checks the places from `index` on, as many as `records` holds (the new records there) or
    // `count` where the new ones have ended.
    const auto check = [&](const TAddressRecord *records, std::int64_t count) {
        count = std::min(count, places - index);
        if (count <= 0 || !left)
            return;
        stored.resize(static_cast<std::size_t>(count) * RecordSize);
        const std::size_t got = file.ReadBytesAt(index * std::int64_t{RecordSize}, stored.data(), stored.size());
        sums.resize(static_cast<std::size_t>(std::clamp<std::int64_t>(oldCount - index, 0, count)));
        journal.OldChecksums(index, sums);
        for (std::int64_t i = 0; i < count && left; ++i) {
            const auto at = static_cast<std::size_t>(i) * RecordSize;
            const std::size_t length = std::min(RecordSize, got - std::min(got, at));
            const std::int64_t place = index + i;
            left = LeftByReplace(stored.data() + at, length, place,
                                 records ? reinterpret_cast<const char *>(records + i) : nullptr,
                                 place < oldCount ? std::optional(sums[static_cast<std::size_t>(i)]) : std::nullopt,
                                 place == oldCount ? fragment : std::string());
        }
        index += count;
    };
    journal.Replay([&](std::span<const TAddressRecord> records) {
        check(records.data(), static_cast<std::int64_t>(records.size()));
    });
    index = std::min(index, journal.Count());
    while (left && index < places)
        check(nullptr, 512);
    return left;
}

// Refuses a journal made for another file than `file`.
void RequireItsFile(RecordFile &file, const WriteJournal &journal, const std::string &dataFile)
{
    if (!journal.FollowsRecordsOf(file))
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

// Refuses a replace's journal of the fourth format whose file holds what the replace cannot have
// left: another file's records.
void RequireItsReplace(RecordFile &file, WriteJournal &journal, const std::string &dataFile)
{
    if (journal.NamesByContent() && !LeftByItsReplace(file, journal))
        throw JournalConflict(
            Format(Plural("%s: this journal of an interrupted replace by %lld record was made for another "
                          "file than %s (a copy, or one since changed), so it was not applied and nothing "
                          "was changed. Remove it once you know the file it was made for needs nothing more",
                          "%s: this journal of an interrupted replace by %lld records was made for another "
                          "file than %s (a copy, or one since changed), so it was not applied and nothing "
                          "was changed. Remove it once you know the file it was made for needs nothing more",
                          PluralCount(journal.Count())),
                   Visible(journal.Path()), journal.Count(), Visible(dataFile)));
}

}  // namespace

void FinishInterruptedWrite(RecordFile &file, const std::string &dataFile, OutputStream &errors)
{
    const std::string &path = file.JournalPath();
    const std::unique_ptr<WriteJournal> journal = OpenJournal(path, dataFile);
    if (!journal)
        return;
    RequireItsFile(file, *journal, dataFile);
    if (journal->Replaces()) {
        // Whatever the replace left, old records or some of the new ones, the new ones go over it.
        try {
            RequireItsReplace(file, *journal, dataFile);
            file.Seek(0);
            journal->Replay([&](std::span<const TAddressRecord> records) { file.WriteRecords(records); });
        } catch (const NotAJournal &) {
            throw JournalConflict(NotAJournalText(path, dataFile));
        }
        file.CutAfter(static_cast<std::int32_t>(journal->CutTo()));
        journal->Remove();
        Tell(errors, Format(Plural("finished an interrupted replace by %lld record",
                                   "finished an interrupted replace by %lld records", PluralCount(journal->Count())),
                            journal->Count()));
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
    Tell(errors, Format(Plural("finished an interrupted import of %lld record",
                               "finished an interrupted import of %lld records", PluralCount(journal->Count())),
                        journal->Count()));
}

std::optional<std::int64_t> FinishInterruptedWrite(const std::string &dataFile, OutputStream &errors)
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
        const std::unique_ptr<WriteJournal> journal = OpenJournal(path, dataFile);
        if (!journal)
            return std::nullopt;
        RequireItsFile(file, *journal, dataFile);
        if (journal->Replaces()) {
            try {
                RequireItsReplace(file, *journal, dataFile);
            } catch (const NotAJournal &) {
                throw JournalConflict(NotAJournalText(path, dataFile));
            }
            // Part old records, part new ones, maybe: none of them is to be trusted.
            Tell(errors, Format(_("warning: an interrupted replace of the records of %s waits to be finished by "
                                  "someone who may write the file; every record is left out"),
                                Visible(dataFile)));
            return 0;
        }
        Tell(errors, Format(Plural("warning: an interrupted import of %lld record into %s waits to be finished "
                                   "by someone who may write the file; records from %lld on are left out",
                                   "warning: an interrupted import of %lld records into %s waits to be finished "
                                   "by someone who may write the file; records from %lld on are left out",
                                   PluralCount(journal->Count())),
                            journal->Count(), Visible(dataFile), journal->At() + 1));
        return journal->At();
    }
    const std::optional<AppendLock> appending = file.TryLockAppends();
    if (!appending)
        return std::nullopt;  // the import is still running: it finishes its own work
    FinishInterruptedWrite(file, dataFile, errors);
    return std::nullopt;
}

AppendLock LockAndFinish(RecordFile &file, const std::string &dataFile, OutputStream &errors)
{
    AppendLock appending = file.LockAppends();  // no other append takes the same place
    if (!appending.Held())
        Tell(errors, Format(_("warning: the file system of %s takes no locks, so appends of other programs "
                              "cannot be kept from landing on the same place as this one"),
                            Visible(dataFile)));
    FinishInterruptedWrite(file, dataFile, errors);  // an earlier import's records come first
    return appending;
}

void KeepWindowsAway(RecordFile &file, const std::string &refusal)
{
    // It may be closing: five seconds' wait.
    constexpr int Tries = 51;
    constexpr std::chrono::milliseconds Wait{100};
    if (!file.KeepWindowsOut(Tries, Wait))
        throw std::runtime_error(refusal);
}

void RemoveJournal(WriteJournal &journal, OutputStream &errors)
{
    try {
        journal.Remove();
    } catch (const std::exception &error) {
        Tell(errors, Format(_("warning: %s"), WithFullStop(error.what())));
    }
}

}  // namespace kovirda::data
