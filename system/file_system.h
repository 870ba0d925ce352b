#pragma once
// Files and folders by name, for every room that is not the data file itself: the one home of
// a path's folder, of folder syncs, of files made without a name until they are complete, and
// of the names removed should a stop signal end the program first. Failures raise IoError.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace kovirda {

// The folder a path names a file in: "." for a bare name, "/" for one at the root.
[[nodiscard]] std::string FolderOf(const std::string &path);
// The last part of a path.
[[nodiscard]] std::string NameOf(const std::string &path);
// `path` with its "." parts and each "name/.." pair taken out, by its letters alone (no link
// followed): "/usr/bin/../lib" is "/usr/lib".
[[nodiscard]] std::string LexicallyNormal(const std::string &path);
// Where the file at `path` is, every symbolic link followed, also where the file is yet to be
// made (a link to nothing leads on to where it points). A path that cannot be followed is kept
// as it is.
[[nodiscard]] std::string ResolvedPath(const std::string &path);
// The working folder; empty where it cannot be told.
[[nodiscard]] std::string WorkingFolder();
// $TMPDIR, or /tmp.
[[nodiscard]] std::string TemporaryFolder();
// The folder of the running program; empty when the system does not tell.
[[nodiscard]] std::string ProgramFolder();
// A path that opens the file `fd` has open, for libraries that take a name.
[[nodiscard]] std::string PathToDescriptor(int fd);
// A hidden name in `folder`: "." + `name` there.
[[nodiscard]] std::string HiddenPathIn(const std::string &folder, const std::string &name);
// A hidden name beside the file at `path`: "." + its name + `suffix`, in its folder.
[[nodiscard]] std::string HiddenPathBeside(const std::string &path, const std::string &suffix);

// Makes the names made or removed in `folder` survive a power cut.
void SyncFolder(const std::string &folder);
// Makes a file's bytes and size survive a power cut.
void SyncFile(int fd);
// A long write to one file (the journal, the records after it, the backup), followed so that the
// disk is asked to start on every Step bytes as they are written, and the sync at the end waits
// for the last of them only. A hint: where the file system cannot, the sync writes them all, and
// reports what fails.
class WritingBehind {
public:
    static constexpr std::int64_t Step = 8 << 20;

    // Notes that `size` bytes were written at `offset`.
    void Wrote(std::int64_t offset, std::int64_t size);
    // Asks the disk to start on the bytes noted since it was last asked, once they are a Step.
    void StartOnStep(int fd) noexcept;

private:
    std::int64_t from_ = -1, to_ = 0;  // the bytes noted since the last ask
};
// Whether anything is at `path` (a link not followed): one fstatat.
[[nodiscard]] bool Exists(const std::string &path);
// Whether a file is where `path` leads, every link followed.
[[nodiscard]] bool LeadsToFile(const std::string &path);
// Whether `path` leads to a folder, every link followed.
[[nodiscard]] bool IsFolder(const std::string &path);
// Removes the name `path`; one already gone is no error.
void RemoveName(const std::string &path);
// Moves `from` to `to`, replacing what is there.
void Rename(const std::string &from, const std::string &to);

// Owns a descriptor: closed when it goes.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    Descriptor(Descriptor &&other) noexcept;
    Descriptor &operator=(Descriptor &&other) noexcept;
    ~Descriptor();

    [[nodiscard]] int Get() const noexcept { return fd_; }
    [[nodiscard]] bool IsOpen() const noexcept { return fd_ >= 0; }
    // Hands the descriptor over: it is no longer closed here.
    [[nodiscard]] int Release() noexcept { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

// Opens `path` for reading; nothing when there is none (ENOENT).
[[nodiscard]] Descriptor OpenToRead(const std::string &path, bool mayBeMissing = false);
// The size of the regular file at `fd`; -1 for a pipe, a device or a terminal.
[[nodiscard]] std::int64_t RegularFileSize(int fd);
// Moves the position of `fd` to byte `offset`.
void SeekTo(int fd, std::int64_t offset);

// A new nameless file in the temporary folder, gone when closed whatever ends the program.
[[nodiscard]] Descriptor OpenScratchFile();

// Whether open's `error` for O_TMPFILE means the file system makes no nameless files.
[[nodiscard]] bool NamelessFilesRefused(int error) noexcept;
// Whether fchmod's `error` means the file system keeps no Unix modes (FAT, exFAT, NTFS through
// FUSE, some network shares): the file keeps the modes the file system gives.
[[nodiscard]] bool ModesRefused(int error) noexcept;

// A file being made in a folder: it has no name (O_TMPFILE) until Name gives it one, so that a
// program killed before leaves nothing. Where the file system makes no nameless files, or cannot
// link one into a folder, it has a hidden name ("." + `hiddenName` + ".XXXXXX") until then,
// removed when it goes unnamed, also on a stop signal (StopSignals).
class NewFile {
public:
    // `nameless` false gives it the hidden name even where it could have none: for a library
    // that replaces the file by renaming its own over it.
    NewFile(const std::string &folder, const std::string &hiddenName, unsigned mode, bool nameless = true);
    NewFile(const NewFile &) = delete;
    NewFile &operator=(const NewFile &) = delete;
    ~NewFile();

    [[nodiscard]] int Fd() const noexcept { return fd_.Get(); }
    // A path that opens this very file, for libraries that take a name.
    [[nodiscard]] std::string Reachable() const;
    // Its hidden name; empty while it has none.
    [[nodiscard]] const std::string &HiddenName() const noexcept { return hidden_; }
    // Gives it these permission bits, whatever the umask; on a file system without Unix modes
    // (FAT, exFAT, NTFS through FUSE) it keeps those the file system gives, without a word.
    void SetPermissions(unsigned mode);
    // Gives it the name `path` in its folder; with `replace`, over whatever is there, else an
    // existing name is an error (EEXIST). The folder is not synced.
    void Name(const std::string &path, bool replace);

private:
    void Forget() noexcept;
    void TakeHiddenName(const std::string &folder, const std::string &hiddenName);

    Descriptor fd_;
    std::string hidden_;  // its name until named, where it cannot be nameless
    int slot_ = -1;       // its place among the names removed on a stop signal
};

}  // namespace kovirda
