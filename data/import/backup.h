#pragma once
// The records as they were before a replace, kept beside the data file ("adatok.dat.bak" beside
// "adatok.dat", symbolic links followed) so that `kovirda-data undo` can put them back.
//
// The backup holds the data file's bytes as they were, stray bytes after the last record too,
// then a trailer: a mark, the size and digest of those bytes, and the size and digest of the
// file as the replace leaves it. Undo restores only a file still as the replace left it, so a
// record written since (a "Kiírás", an import) is never lost to it.

#include <cstdint>
#include <string>

#include "data/common/output_stream.h"
#include "storage/data_file.h"

namespace kovirda::data {

class WriteJournal;

// Where the backup of the data file at `dataFile` lies.
[[nodiscard]] std::string BackupPathFor(const std::string &dataFile);

// Copies every byte of `file` (the data file at `dataFile`) into a new file beside it, with the
// permissions of the data file, and names it as the backup over any older one, durably: made
// without a name (or under a hidden one) until it is whole and synced. `newSize` and `newDigest`
// say what the file holds once the replace is done. The records read on the way are handed to
// `journal` (where there is one) as the old records it names its file by, so that its commit
// need not read them again.
void KeepBackup(RecordFile &file, const std::string &dataFile, std::int64_t newSize, std::uint64_t newDigest,
                WriteJournal *journal);

// `kovirda-data undo`: under the append lock, puts the records of the backup back through a
// replace's journal, once (the backup goes), and says on `out` what it restored. Refuses, and
// returns 1 changing nothing, where there is no backup, where the file changed after the
// replace, or where the backup is damaged. I/O errors raise.
int Undo(const std::string &dataFile, OutputStream &out, OutputStream &errors);

}  // namespace kovirda::data
