// The floor of a journaled import: the writes and syncs that put every record on the disk twice,
// once in a journal and once in the data file, and nothing else (no input read, no record
// composed or packed, no journal read back). The byte counts and the sizes of the writes come
// from the caller, who takes them from what the import itself does (strace); the calls are the
// import's into an empty folder: the journal made nameless in the folder and written; the data
// file made and its folder synced; the journal synced, named and its folder synced; the records
// written to the data file and synced; the journal's name removed and the folder synced again.
//
// Usage: journaled_floor FOLDER JOURNAL_BYTES JOURNAL_WRITE RECORD_BYTES RECORD_WRITE
// FOLDER must hold no adatok.dat; leaves one behind. Exits 1 with the failing call named.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void Fail(const char *what)
{
    std::fprintf(stderr, "journaled_floor: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

// Writes `total` bytes to `fd` in writes of at most `piece` bytes, as the import does.
void WriteInPieces(int fd, long long total, std::size_t piece, const char *what)
{
    // Bytes like a record's, not a run of zeros, though the file systems measured compress none.
    std::vector<char> bytes(piece);
    for (std::size_t i = 0; i < piece; ++i)
        bytes[i] = static_cast<char>("Kovács Ödön Budapest Fő út 12. +36 1 234 5678"[i % 46]);
    while (total > 0) {
        const std::size_t wanted = static_cast<std::size_t>(std::min<long long>(total, static_cast<long long>(piece)));
        const ssize_t wrote = write(fd, bytes.data(), wanted);
        if (wrote <= 0)
            Fail(what);
        total -= wrote;
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: journaled_floor FOLDER JOURNAL_BYTES JOURNAL_WRITE RECORD_BYTES RECORD_WRITE\n");
        return 2;
    }
    const std::string folderPath = argv[1];
    const long long journalBytes = std::atoll(argv[2]), recordBytes = std::atoll(argv[4]);
    const auto journalWrite = static_cast<std::size_t>(std::atoll(argv[3]));
    const auto recordWrite = static_cast<std::size_t>(std::atoll(argv[5]));
    if (journalWrite == 0 || recordWrite == 0)
        return 2;
    const int folder = open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        Fail("open the folder");

    // The journal: nameless until whole and synced, then named, its name made durable.
    const int journal = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (journal < 0)
        Fail("open the journal");
    WriteInPieces(journal, journalBytes, journalWrite, "write the journal");
    const int data = openat(folder, "adatok.dat", O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (data < 0)
        Fail("make the data file");
    if (fsync(folder) != 0)
        Fail("sync the folder");
    if (fsync(journal) != 0)
        Fail("sync the journal");
    const std::string self = "/proc/self/fd/" + std::to_string(journal);
    const std::string journalPath = folderPath + "/.adatok.dat.journal";
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, journalPath.c_str(), AT_SYMLINK_FOLLOW) != 0)
        Fail("name the journal");
    if (fsync(folder) != 0)
        Fail("sync the folder");

    // The records, in the data file.
    WriteInPieces(data, recordBytes, recordWrite, "write the records");
    if (fdatasync(data) != 0)
        Fail("sync the records");

    // The journal done with.
    if (unlink(journalPath.c_str()) != 0)
        Fail("remove the journal");
    if (fsync(folder) != 0)
        Fail("sync the folder");
    close(data);
    close(journal);
    close(folder);
    return 0;
}
