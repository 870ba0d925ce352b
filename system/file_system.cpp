/*
 * Works on paths as text, asks the system about files, and opens, renames, removes and syncs them.
 * The text functions touch no file, while ResolvedPath follows links on disk. Open files travel as
 * Descriptor, which has a single owner and closes on every way out, exceptions included. For bytes
 * to outlast a power cut, the file needs SyncFile and its name needs SyncFolder on the folder;
 * WritingBehind only spreads the disk's work and replaces neither.
 */
#include "system/file_system.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "system/system_call.h"

namespace kovirda {

bool NamelessFilesRefused(int error) noexcept
{
    // EISDIR comes from kernels that do not know O_TMPFILE and see only a folder being opened for
    // writing.
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

std::string HiddenPathIn(const std::string &folder, const std::string &name)
{
    return (folder == "/" ? "/." : folder + "/.") + name;
}

std::string PathToDescriptor(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

std::string HiddenPathBeside(const std::string &path, const std::string &suffix)
{
    return HiddenPathIn(FolderOf(path), NameOf(path) + suffix);
}

std::string FolderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    // "/a" has its only slash at 0, where the cut would leave an empty string, so the root is
    // named outright.
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    // A path that ends in a slash has an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string LexicallyNormal(const std::string &path)
{
    std::vector<std::string> parts;
    // `at` may equal the size, which gives one last empty part, skipped below; the step past it
    // ends the loop.
    for (std::size_t at = 0; at <= path.size();) {
        const std::size_t slash = std::min(path.find('/', at), path.size());
        const std::string part = path.substr(at, slash - at);
        // ".." takes back the name before it. With none to take back it is kept in a relative
        // path, so "../../a" stays whole, and dropped in an absolute one, as nothing lies above
        // the root.
        if (part == ".." && !parts.empty() && parts.back() != "..")
            parts.pop_back();
        else if (!part.empty() && part != "." && !(part == ".." && path.starts_with('/')))
            parts.push_back(part);
        at = slash + 1;
    }
    std::string normal = path.starts_with('/') ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i)
        normal += (i ? "/" : "") + parts[i];
    return normal.empty() ? "." : normal;
}

std::string ResolvedPath(const std::string &path)
{
    std::string at = path;
    // The limit ends a circle of links, after which the path is returned as it was given.
    for (int links = 0; links < 40; ++links) {
        // realpath allocates its answer with malloc, so it has to be released with free.
        const std::unique_ptr<char, decltype(&std::free)> real(::realpath(at.c_str(), nullptr), &std::free);
        if (real)
            return real.get();
        // Not there yet: a link to a file yet to be made leads on; else its folder is resolved.
        std::string target = LinkTarget(at);
        if (target.empty()) {
            const std::unique_ptr<char, decltype(&std::free)> folder(::realpath(FolderOf(at).c_str(), nullptr),
                                                                     &std::free);
            // The root already ends in a slash, so none is added after it.
            return folder ? std::string(folder.get()) + (std::strcmp(folder.get(), "/") == 0 ? "" : "/") + NameOf(at)
                          : at;
        }
        at = std::move(target);
    }
    return path;
}

std::string WorkingFolder()
{
    const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    return folder ? folder.get() : "";
}

std::string TemporaryFolder()
{
    const char *folder = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset.
    return folder && *folder ? folder : "/tmp";
}

std::string ProgramFolder()
{
    const std::string program = LinkTarget("/proc/self/exe");
    return program.empty() ? std::string() : FolderOf(program);
}

void SyncFile(int fd)
{
    if (Retrying([fd] { return ::fsync(fd); }) != 0)
        throw LastSystemError();
}

void WritingBehind::Wrote(std::int64_t offset, std::int64_t size)
{
    // One range covers all that was noted, gaps included: writes at 0 to 5 MiB and at 5 to 9 MiB
    // become 0 to 9 MiB, enough for a Step of 8 MiB.
    from_ = from_ < 0 ? offset : std::min(from_, offset);
    to_ = std::max(to_, offset + size);
}

void WritingBehind::StartOnStep(int fd) noexcept
{
    // A remainder shorter than a Step is never asked for here; the sync at the end writes it.
    if (from_ < 0 || to_ - from_ < Step)
        return;
    ::sync_file_range(fd, from_, to_ - from_, SYNC_FILE_RANGE_WRITE);
    from_ = -1, to_ = 0;
}

void SyncFolder(const std::string &folder)
{
    // A folder can only be opened for reading, which is enough for fsync.
    const Descriptor fd(OpenOrThrow(folder.c_str(), O_RDONLY | O_DIRECTORY));
    SyncFile(fd.Get());
}

bool ModesRefused(int error) noexcept
{
    return error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP || error == EPERM;
}

bool Exists(const std::string &path)
{
    struct stat st {};
    // A link that points to nothing counts as present here, but not in LeadsToFile.
    return ::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool LeadsToFile(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void RemoveName(const std::string &path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw LastSystemError();
}

void Rename(const std::string &from, const std::string &to)
{
    if (::rename(from.c_str(), to.c_str()) != 0)
        throw LastSystemError();
}

Descriptor::Descriptor(Descriptor &&other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Descriptor &Descriptor::operator=(Descriptor &&other) noexcept
{
    // Without this test, assigning a descriptor to itself would close it and keep the dead number.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

Descriptor::~Descriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
}

Descriptor OpenToRead(const std::string &path, bool mayBeMissing)
{
    const int fd = OpenFile(path.c_str(), O_RDONLY);
    // With `mayBeMissing`, a missing file gives a descriptor that is not open, so the caller must
    // check IsOpen. Other failures raise the error either way.
    if (fd < 0 && !(mayBeMissing && errno == ENOENT))
        throw LastSystemError();
    return Descriptor(fd);
}

std::int64_t RegularFileSize(int fd)
{
    struct stat st {};
    // A failed fstat gives -1 as well, so -1 means "size unknown" and 0 an empty file.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

void SeekTo(int fd, std::int64_t offset)
{
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset))
        throw LastSystemError();
}

Descriptor OpenScratchFile()
{
    const std::string folder = TemporaryFolder();
    int fd = OpenFile(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
    if (fd < 0 && NamelessFilesRefused(errno)) {
        // A file system without nameless files: make a named one and take its name away at once.
        std::string name = folder + "/kovirda-data-XXXXXX";
        // mkostemp writes the chosen letters over the X's in `name`, so the unlink below removes
        // the file just made. Its bytes last until the descriptor is closed.
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.c_str());
    }
    if (fd < 0)
        throw LastSystemError();
    return Descriptor(fd);
}

}  // namespace kovirda
