/*
 * Copies a data file aside while a replace is prepared, and puts that copy back on undo. A worker
 * thread running Copy fills the new file piece by piece, gathering its digest and the old records'
 * checksums on the way; Keep waits for it, adds the trailer and only then gives the file its name.
 * Undo compares the trailer's sizes and digests with the data file as it stands, and stages the
 * saved records in a journal before it writes them over anything. The caller must hold the append
 * lock during the copy, while Undo takes it itself.
 */
#include "data/common/message_line.h"
#include "data/import/backup.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "data/common/data_file_place.h"
#include "data/common/place_error.h"
#include "data/common/translation.h"
#include "data/import/write_journal.h"
#include "data/import/journal_recovery.h"
#include "data/import/little_endian.h"
#include "data/import/record_changes.h"
#include "data/import/stop_signals.h"
#include "rules/error_text.h"
#include "system/file_system.h"
#include "system/system_call.h"

namespace kovirda::data {
namespace {

// The trailer: the mark, then the size and digest (FileDigest) of the bytes before it (the file
// before the replace), then those of the file after; numbers little-endian. The mark's last byte
// is its format: 2 since the digest is XXH3; a backup of format 1 reads as none.
constexpr char Mark[16] = {'K', 'O', 'V', 'I', 'R', 'D', 'A', ' ', 'B', 'A', 'C', 'K', 'U', 'P', ' ', '\2'};
// 16 bytes of mark and four numbers of 8 bytes each: 16 + 4 * 8 = 48.
constexpr std::size_t TrailerSize = 48;
// A whole number of records, so no record straddles two pieces and only the last piece can end in
// stray bytes.
constexpr std::size_t CopyBytes = 512 * RecordSize;

struct Trailer {
    std::int64_t OldSize = 0, NewSize = 0;
    std::uint64_t OldDigest = 0, NewDigest = 0;
};

// The backup's trailer; nothing where the file is too short or carries no mark.
std::optional<Trailer> TrailerOf(int fd, std::int64_t size)
{
    // This also keeps the offset of the read below from going negative.
    if (size < static_cast<std::int64_t>(TrailerSize))
        return std::nullopt;
    char bytes[TrailerSize];
    if (ReadUpToAt(fd, bytes, TrailerSize, size - static_cast<std::int64_t>(TrailerSize)) != TrailerSize ||
        std::memcmp(bytes, Mark, sizeof Mark) != 0)
        return std::nullopt;
    // In the file each size is followed by its digest (16 and 24, then 32 and 40), while the
    // struct holds both sizes first; hence the offsets run 16, 32, 24, 40 here.
    Trailer trailer{static_cast<std::int64_t>(GetInt64(bytes + 16)), static_cast<std::int64_t>(GetInt64(bytes + 32)),
                    GetInt64(bytes + 24), GetInt64(bytes + 40)};
    // The stored size must agree with the backup's own length: a data file of 1,000 bytes makes a
    // backup of 1,048, and 1,048 - 48 gives 1,000 again. A trailer that says otherwise, or whose
    // new size is negative once signed, counts as none.
    if (trailer.OldSize != size - static_cast<std::int64_t>(TrailerSize) || trailer.NewSize < 0)
        return std::nullopt;
    return trailer;
}

std::string Restored(std::int64_t records, std::int64_t stray, const std::string &dataFile)
{
    // Records and stray bytes take their plurals separately: 1 record and 3 stray bytes give
    // "restored 1 record of ... as it was before the replace, and 3 stray bytes after them".
    std::string text = Format(Plural("restored %s record of %s as it was before the replace",
                                     "restored %s records of %s as they were before the replace",
                                     PluralCount(records)),
                              WithThousands(records), Visible(dataFile));
    if (stray > 0)
        text += Format(Plural(", and %s stray byte after them", ", and %s stray bytes after them", PluralCount(stray)),
                       WithThousands(stray));
    return text + "\n";
}

}  // namespace

std::string BackupPathFor(const std::string &dataFile)
{
    // BackupCopy and Undo both take the name from here, so what one writes the other finds.
    return ResolvedPath(dataFile) + ".bak";
}

BackupCopy::BackupCopy(RecordFile &file, const std::string &dataFile)
    : dataFile_(dataFile), path_(BackupPathFor(dataFile)),
      backup_(AtPlace(path_, [&] { return NewFile(FolderOf(path_), NameOf(path_), 0600); })),
      sums_(OnDataFile(dataFile, [] { return OpenScratchFile(); }))
{
    // The records are read through a descriptor of their own: FAT through FUSE (fusefat) reads
    // a file at the wrong place on a descriptor that has written it.
    OnDataFile(dataFile, [&] { reader_.OpenReadOnlyAgain(file); });
    // The file was made with 0600 and gets the data file's permissions here, before the first byte
    // of a record is copied into it.
    AtPlace(path_, [&] { backup_.SetPermissions(file.Permissions()); });
    // Started last, because the thread uses the reader, the backup and the scratch file set up
    // above.
    work_.emplace([this] { Copy(); });
}

BackupCopy::~BackupCopy()
{
    // The copy looks at this flag between pieces. Once Keep has waited for the copy to end,
    // setting it changes nothing.
    stop_ = true;
}

// Runs on the worker thread. Of the members it shares with Keep, size_ and digest_ are plain
// variables, so they may be read elsewhere only after work_->Wait().
void BackupCopy::Copy()
{
    std::vector<char> buffer(CopyBytes);
    std::string sums;
    WritingBehind behind;
    for (std::int64_t at = 0; !stop_;) {
        const std::size_t got = OnDataFile(dataFile_, [&] { return reader_.ReadBytesAt(at, buffer.data(), buffer.size()); });
        digest_.Add(buffer.data(), got);
        sums.clear();
        // Pieces begin on a record boundary, so the checksums appended to the scratch file stay in
        // the order of the records.
        OldRecordChecksums(buffer.data(), got, sums);
        OnDataFile(dataFile_, [&] { WriteAll(sums_.Get(), sums.data(), sums.size()); });
        AtPlace(path_, [&] { WriteAllAt(backup_.Fd(), buffer.data(), got, at); });
        behind.Wrote(at, static_cast<std::int64_t>(got));
        behind.StartOnStep(backup_.Fd());
        at += static_cast<std::int64_t>(got);
        size_ = at;
        // A short read marks the end of the file. With exactly 1,024 records, two full pieces of
        // 512 are followed by a read of 0 bytes, which adds nothing and ends the loop.
        if (got < buffer.size())
            break;
    }
    // Synced here, beside the rows being read; the trailer written after costs a block.
    if (!stop_)
        AtPlace(path_, [&] { SyncFile(backup_.Fd()); });
}

void BackupCopy::Keep(std::int64_t newSize, std::uint64_t newDigest, WriteJournal *journal)
{
    // Must come before size_ and digest_ are used: until the copy has ended they describe only
    // part of the file.
    work_->Wait();
    char trailer[TrailerSize] = {};
    std::memcpy(trailer, Mark, sizeof Mark);
    PutInt64(static_cast<std::uint64_t>(size_), trailer + 16);
    PutInt64(digest_.Value(), trailer + 24);
    PutInt64(static_cast<std::uint64_t>(newSize), trailer + 32);
    PutInt64(newDigest, trailer + 40);
    // The order matters: the trailer is written and synced before the file gets its name, so the
    // name never stands for a backup without its trailer. The folder is synced last to make the
    // name itself durable.
    AtPlace(path_, [&] {
        WriteAllAt(backup_.Fd(), trailer, TrailerSize, size_);
        SyncFile(backup_.Fd());
        backup_.Name(path_, true);
        SyncFolder(FolderOf(path_));
    });
    if (!journal)
        return;
    std::vector<char> sums(256 * 1024);
    for (std::int64_t at = 0;;) {
        const std::size_t got = OnDataFile(dataFile_, [&] { return ReadUpToAt(sums_.Get(), sums.data(), sums.size(), at); });
        journal->TakeOldChecksums(sums.data(), got);
        at += static_cast<std::int64_t>(got);
        if (got < sums.size())
            return;
    }
}

int Undo(const std::string &dataFile, OutputStream &out, OutputStream &errors)
{
    const std::string path = BackupPathFor(dataFile);
    const Descriptor backup = AtPlace(path, [&] { return OpenToRead(path, true); });
    if (!backup.IsOpen()) {
        Tell(errors, Format(_("%s: no replace to undo; a replace keeps the records as they were in %s"),
                            Visible(DataFilePlace(dataFile)), Visible(path)));
        return 1;
    }
    const std::int64_t backupSize = AtPlace(path, [&] { return RegularFileSize(backup.Get()); });
    const std::optional<Trailer> trailer = AtPlace(path, [&] { return TrailerOf(backup.Get(), backupSize); });
    if (!trailer) {
        Tell(errors, Format(_("%s is no backup of a replace, or it was cut short; nothing was changed"),
                            Visible(path)));
        return 1;
    }
    return OnDataFile(dataFile, [&] {
        RecordFile file;
        file.OpenExisting(dataFile);
        const AppendLock appending = LockAndFinish(file, dataFile, errors);  // a replace stopped is finished first
        KeepWindowsAway(file, Format(_("%s is open in a Kovirda window, which may show a record the undo "
                                       "would remove or change, so nothing was changed. Close the Kovirda "
                                       "window first, then run the undo again"),
                                     DataFilePlace(dataFile)));
        // Measured under the lock and after a stopped replace was finished, so neither the size
        // nor the digest can be outdated by an append before the records go back.
        const std::int64_t size = file.Size();
        const std::uint64_t digest = DigestOf(file);
        // An undo stopped after the records went back, but before the backup was removed, leaves
        // this state; only the removal remains to be done.
        if (size == trailer->OldSize && digest == trailer->OldDigest) {
            AtPlace(path, [&] {
                RemoveName(path);
                SyncFolder(FolderOf(path));
            });
            out.Write(Format(_("%s holds the records of the backup already; the backup was removed"),
                             Visible(DataFilePlace(dataFile))) +
                      "\n");
            return 0;
        }
        if (size != trailer->NewSize || digest != trailer->NewDigest) {
            Tell(errors, Format(_("%s changed after the replace (a record written in the window, an import), so "
                                  "undo would lose those records; nothing was changed. The records as they were "
                                  "before the replace are in %s"),
                                Visible(DataFilePlace(dataFile)), Visible(path)));
            return 1;
        }
        // The backup's records into a replace's journal, its bytes checked on the way.
        WriteJournal journal(dataFile);
        FileDigest read;
        std::vector<char> buffer(CopyBytes);
        std::string stray;
        for (std::int64_t at = 0; at < trailer->OldSize;) {
            // Bounded by the old size, not by the end of the backup, so the trailer is never read
            // as records.
            const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(trailer->OldSize - at, CopyBytes));
            const std::size_t got = AtPlace(path, [&] { return ReadUpToAt(backup.Get(), buffer.data(), wanted, at); });
            if (got != wanted)
                throw PlaceError(path, IoError(IoCode::ReadBeyondEnd));
            read.Add(buffer.data(), got);
            // The division rounds down: a piece of 3 records and 7 bytes more gives 3 * RecordSize
            // here, and the 7 bytes go to `stray`.
            const std::size_t whole = got / RecordSize * RecordSize;
            for (std::size_t i = 0; i < whole; i += RecordSize) {
                TAddressRecord record;
                std::memcpy(&record, buffer.data() + i, RecordSize);
                journal.Add(record);
            }
            stray.assign(buffer.data() + whole, got - whole);  // only the last piece has any
            at += static_cast<std::int64_t>(got);
        }
        // The digest is complete only now, with every byte read. It is compared before the journal
        // is committed, so a damaged backup puts no record into the data file.
        if (read.Value() != trailer->OldDigest) {
            Tell(errors, Format(_("%s is damaged: its records are not those the replace kept; nothing was changed"),
                                Visible(path)));
            return 1;
        }
        const std::int64_t records = journal.Count();
        {
            const HeldStopSignals held(ArrivedSignal::Drop);  // once committed, the records go back whatever comes
            // With no record to put back there is nothing to journal; the cut to 0 records below
            // is enough.
            if (records > 0) {
                journal.Commit(file, 0, true);
                file.Seek(0);
                journal.Replay([&](std::span<const TAddressRecord> batch) { file.WriteRecords(batch); });
            }
            // Drops what the replace added: where 10 records became 12, the write above covers the
            // first 10 and this removes the other 2. Stray bytes are written only afterwards,
            // since the cut would take them too.
            file.CutAfter(static_cast<std::int32_t>(records));
            if (!stray.empty()) {
                file.WriteBytesAt(records * std::int64_t{RecordSize}, stray.data(), stray.size());
                file.Sync();
            }
            RemoveJournal(journal, errors);
            // The backup goes last, so until the records are back and the journal is removed, they
            // can still be found in it.
            AtPlace(path, [&] {
                RemoveName(path);
                SyncFolder(FolderOf(path));
            });
        }
        out.Write(Restored(records, static_cast<std::int64_t>(stray.size()), DataFilePlace(dataFile)));
        return 0;
    });
}

}  // namespace kovirda::data
