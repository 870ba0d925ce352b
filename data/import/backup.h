#pragma once
// The records as they were before a replace, kept beside the data file ("adatok.dat.bak" beside
// "adatok.dat", symbolic links followed) so that `kovirda-data undo` can put them back.
//
// The backup holds the data file's bytes as they were, stray bytes after the last record too,
// then a trailer: a mark, the size and digest of those bytes, and the size and digest of the
// file as the replace leaves it. Undo restores only a file still as the replace left it, so a
// record written since (a "Kiírás", an import) is never lost to it.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "data/common/output_stream.h"
#include "data/import/record_changes.h"
#include "storage/data_file.h"
#include "system/background_work.h"
#include "system/file_system.h"

namespace kovirda::data {

class WriteJournal;

// Where the backup of the data file at `dataFile` lies.
[[nodiscard]] std::string BackupPathFor(const std::string &dataFile);

// The backup of a replace, made while the replace goes on: the data file's bytes are copied on
// a thread of their own into a new file beside it, with the data file's permissions, made
// without a name (or under a hidden one), while the rows are read and compared. The append lock
// must be held from before it begins until the backup is kept, so nothing changes the file
// meanwhile. A backup not kept leaves nothing behind.
class BackupCopy {
public:
    // Begins copying `file`, the data file at `dataFile`.
    BackupCopy(RecordFile &file, const std::string &dataFile);
    BackupCopy(const BackupCopy &) = delete;
    BackupCopy &operator=(const BackupCopy &) = delete;
    // Stops the copy where it is kept not.
    ~BackupCopy();

    // Waits for the copy, then names it as the backup over any older one, durably. `newSize` and
    // `newDigest` say what the file holds once the replace is done. The old records' checksums
    // taken on the way go to `journal` (where there is one), so that its commit need not read
    // the records again. The copy's I/O errors raise here.
    void Keep(std::int64_t newSize, std::uint64_t newDigest, WriteJournal *journal);

private:
    void Copy();

    std::string dataFile_, path_;
    RecordFile reader_;
    NewFile backup_;
    Descriptor sums_;  // the old records' checksums, a scratch file
    FileDigest digest_;
    std::int64_t size_ = 0;
    std::atomic<bool> stop_ = false;
    std::optional<BackgroundWork> work_;  // last, so it ends first
};

// `kovirda-data undo`: under the append lock, puts the records of the backup back through a
// replace's journal, once (the backup goes), and says on `out` what it restored. Refuses, and
// returns 1 changing nothing, where there is no backup, where the file changed after the
// replace, or where the backup is damaged. I/O errors raise.
int Undo(const std::string &dataFile, OutputStream &out, OutputStream &errors);

}  // namespace kovirda::data
