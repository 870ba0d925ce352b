#include "storage/file_system.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "storage/system_call.h"

namespace kovirda {
namespace {

// The hidden names of files being made, removed by the stop signals' handler. A slot's path is
// written before it is marked used, so the handler never reads half a path.
constexpr std::size_t NameSlots = 4;
std::array<std::array<char, PATH_MAX>, NameSlots> removedNames{};
volatile std::sig_atomic_t slotUsed[NameSlots] = {};

// The terminal line blanked by the handler, and how many columns of it; no line when the
// descriptor is negative.
volatile std::sig_atomic_t blankedFd = -1;
volatile std::sig_atomic_t blankedColumns = 0;

// "\r", spaces over `columns`, "\r": write() alone, as a signal handler may call.
void Blank(int fd, std::size_t columns) noexcept
{
    static constexpr char spaces[] = "                                                                ";
    if (::write(fd, "\r", 1) < 0)
        return;
    while (columns > 0) {
        const ssize_t wrote = ::write(fd, spaces, std::min(columns, sizeof spaces - 1));
        if (wrote <= 0)
            return;
        columns -= static_cast<std::size_t>(wrote);
    }
    (void)!::write(fd, "\r", 1);
}

extern "C" void RemoveNamesAndStop(int signal)
{
    for (std::size_t i = 0; i < NameSlots; ++i) {
        if (slotUsed[i])
            ::unlink(removedNames[i].data());
    }
    if (const int fd = blankedFd; fd >= 0)
        Blank(fd, static_cast<std::size_t>(blankedColumns));
    // The handler was reset on entry (SA_RESETHAND): the signal ends the program once we return.
    ::raise(signal);
}

// A signal left to its default (to end the program) removes the names and blanks the line
// first; one the program ignores or handles itself is left to it.
void HandleStopSignals()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler != SIG_DFL)
            continue;
        struct sigaction removing {};
        removing.sa_handler = RemoveNamesAndStop;
        removing.sa_flags = SA_RESETHAND;
        sigemptyset(&removing.sa_mask);
        ::sigaction(signal, &removing, nullptr);
    }
}

}  // namespace

void BlankOnStop(int fd, std::size_t columns) noexcept
{
    blankedFd = -1;  // the handler never pairs the new descriptor with the old width
    blankedColumns = static_cast<std::sig_atomic_t>(std::min<std::size_t>(columns, SIG_ATOMIC_MAX));
    if (fd >= 0)
        HandleStopSignals();
    blankedFd = fd;
}

namespace {

int RemoveOnStop(const std::string &path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    HandleStopSignals();
    for (std::size_t i = 0; i < NameSlots; ++i) {
        if (!slotUsed[i]) {
            std::memcpy(removedNames[i].data(), path.c_str(), path.size() + 1);
            slotUsed[i] = 1;
            return static_cast<int>(i);
        }
    }
    return -1;
}

void KeepOnStop(int slot) noexcept
{
    if (slot >= 0)
        slotUsed[slot] = 0;
}

bool NoNamelessFiles(int error)
{
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == ENOSYS;
}

// Whether a file system refused to link a nameless file into a folder: then its bytes are
// copied into a file with a hidden name.
bool NoLinks(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV || error == ENOENT;
}

std::string ProcPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

std::string FolderOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string &path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ResolvedPath(const std::string &path)
{
    std::string at = path;
    for (int links = 0; links < 40; ++links) {
        const std::unique_ptr<char, decltype(&std::free)> real(::realpath(at.c_str(), nullptr), &std::free);
        if (real)
            return real.get();
        // Not there yet: a link to a file yet to be made leads on; else its folder is resolved.
        std::string target(PATH_MAX, '\0');
        const ssize_t size = ::readlink(at.c_str(), target.data(), target.size());
        if (size <= 0 || static_cast<std::size_t>(size) == target.size()) {
            const std::unique_ptr<char, decltype(&std::free)> folder(::realpath(FolderOf(at).c_str(), nullptr),
                                                                     &std::free);
            return folder ? std::string(folder.get()) + (std::strcmp(folder.get(), "/") == 0 ? "" : "/") + NameOf(at)
                          : at;
        }
        target.resize(static_cast<std::size_t>(size));
        at = target.starts_with('/') ? target : FolderOf(at) + "/" + target;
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
    return folder && *folder ? folder : "/tmp";
}

void SyncFile(int fd)
{
    if (Retrying([fd] { return ::fsync(fd); }) != 0)
        throw LastSystemError();
}

void SyncFolder(const std::string &folder)
{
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
    return ::fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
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

QuietStandardError::QuietStandardError() noexcept
{
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0)
        return;
    saved_ = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved_ >= 0 && ::dup2(nowhere, STDERR_FILENO) < 0) {
        ::close(saved_);
        saved_ = -1;
    }
    ::close(nowhere);
}

QuietStandardError::~QuietStandardError()
{
    if (saved_ < 0)
        return;
    // errno tells the caller about the library's failure: it must outlive the restoring.
    const int error = errno;
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    errno = error;
}

Descriptor OpenToRead(const std::string &path, bool mayBeMissing)
{
    const int fd = Retrying([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd < 0 && !(mayBeMissing && errno == ENOENT))
        throw LastSystemError();
    return Descriptor(fd);
}

std::int64_t RegularFileSize(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return st.st_size;
}

bool IsTerminal(int fd) noexcept
{
    return ::isatty(fd) == 1;
}

void SeekTo(int fd, std::int64_t offset)
{
    if (::lseek(fd, static_cast<off_t>(offset), SEEK_SET) != static_cast<off_t>(offset))
        throw LastSystemError();
}

void WriteAllAt(int fd, const char *bytes, std::size_t size, std::int64_t offset)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t part = Retrying(
            [&] {
                return ::pwrite(fd, bytes + done, size - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
            });
        if (part < 0)
            throw LastSystemError();
        if (part == 0)
            throw IoError(IoCode::DiskFull);
        done += static_cast<std::size_t>(part);
    }
}

Descriptor OpenScratchFile()
{
    const std::string folder = TemporaryFolder();
    int fd = Retrying([&] { return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
    if (fd < 0 && NoNamelessFiles(errno)) {
        // A file system without nameless files: make a named one and take its name away at once.
        std::string name = folder + "/kovirda-data-XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd >= 0)
            ::unlink(name.c_str());
    }
    if (fd < 0)
        throw LastSystemError();
    return Descriptor(fd);
}

NewFile::NewFile(const std::string &folder, const std::string &hiddenName, unsigned mode, bool nameless)
{
    int fd = -1;
    if (nameless) {
        fd = Retrying(
            [&] { return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode)); });
        if (fd < 0 && !NoNamelessFiles(errno))
            throw LastSystemError();
    }
    if (fd < 0) {
        // No stop between the name's making and its being marked for removal.
        const DeferredStopSignals deferred;
        std::string name = (folder == "/" ? "/." : folder + "/.") + hiddenName + ".XXXXXX";
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0)
            throw LastSystemError();
        hidden_ = std::move(name);
        slot_ = RemoveOnStop(hidden_);
    }
    fd_ = Descriptor(fd);
    // mkostemp and O_TMPFILE both give a mode the umask has taken from: the one asked for here.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    try {
        SetPermissions(static_cast<mode_t>(mode) & ~mask);
    } catch (...) {
        Forget();  // no destructor runs for a constructor that fails
        throw;
    }
}

NewFile::~NewFile()
{
    Forget();
}

void NewFile::Forget() noexcept
{
    if (!hidden_.empty())
        ::unlink(hidden_.c_str());
    KeepOnStop(slot_);
    slot_ = -1;
    hidden_.clear();
}

void NewFile::SetPermissions(unsigned mode)
{
    if (::fchmod(fd_.Get(), static_cast<mode_t>(mode)) != 0 && !ModesRefused(errno))
        throw LastSystemError();
}

void NewFile::TakeHiddenName(const std::string &folder, const std::string &hiddenName)
{
    // A copy of the bytes under a hidden name, which becomes this file.
    const DeferredStopSignals deferred;
    std::string name = (folder == "/" ? "/." : folder + "/.") + hiddenName + ".XXXXXX";
    Descriptor copy(::mkostemp(name.data(), O_CLOEXEC));
    if (!copy.IsOpen())
        throw LastSystemError();
    hidden_ = std::move(name);
    slot_ = RemoveOnStop(hidden_);
    struct stat st {};
    if (::fstat(fd_.Get(), &st) != 0)
        throw LastSystemError();
    if (::fchmod(copy.Get(), st.st_mode & 07777) != 0 && !ModesRefused(errno))
        throw LastSystemError();
    std::string buffer(256 * 1024, '\0');
    for (std::int64_t at = 0;;) {
        const std::size_t got = ReadUpToAt(fd_.Get(), buffer.data(), buffer.size(), at);
        if (got == 0)
            break;
        WriteAllAt(copy.Get(), buffer.data(), got, at);
        at += static_cast<std::int64_t>(got);
    }
    SyncFile(copy.Get());
    fd_ = std::move(copy);
}

std::string NewFile::Reachable() const
{
    return hidden_.empty() ? ProcPath(fd_.Get()) : hidden_;
}

void NewFile::Name(const std::string &path, bool replace)
{
    if (!hidden_.empty()) {
        if (!replace && Exists(path))
            throw IoError(IoCodeFromErrno(EEXIST));
        Rename(hidden_, path);
        KeepOnStop(slot_);
        slot_ = -1;
        hidden_.clear();
        return;
    }
    const std::string self = ProcPath(fd_.Get());
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return;
    if (NoLinks(errno)) {
        // A file system that makes nameless files but cannot link them: the hidden name's way.
        try {
            TakeHiddenName(FolderOf(path), NameOf(path));
        } catch (...) {
            Forget();
            throw;
        }
        Name(path, replace);
        return;
    }
    if (errno != EEXIST || !replace)
        throw LastSystemError();
    // Over an existing file: a hidden name first, renamed over it, so the old one stays whole
    // until the new one replaces it. A stop signal removes the hidden name; only a kill between
    // the link and the rename leaves it.
    for (int attempt = 0;; ++attempt) {
        hidden_ = FolderOf(path) + "/." + NameOf(path) + "." + std::to_string(::getpid()) + "-" +
                  std::to_string(attempt);
        slot_ = RemoveOnStop(hidden_);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden_.c_str(), AT_SYMLINK_FOLLOW) == 0)
            break;
        const int error = errno;
        KeepOnStop(slot_);
        slot_ = -1;
        hidden_.clear();
        if (error != EEXIST || attempt >= 100)
            throw IoError(IoCodeFromErrno(error));
    }
    Rename(hidden_, path);
    KeepOnStop(slot_);
    slot_ = -1;
    hidden_.clear();
}

DeferredStopSignals::DeferredStopSignals()
{
    sigset_t stops;
    sigemptyset(&stops);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&stops, signal);
    ::sigprocmask(SIG_BLOCK, &stops, &before_);
}

DeferredStopSignals::~DeferredStopSignals()
{
    ::sigprocmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace kovirda
