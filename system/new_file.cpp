// NewFile (file_system.h): apart from the rest of the file system, as it alone has names removed
// by the stop signals' handler.

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "system/file_system.h"
#include "system/stop_signals.h"
#include "system/system_call.h"

namespace kovirda {
namespace {

// Whether a file system refused to link a nameless file into a folder: then its bytes are
// copied into a file with a hidden name.
bool NoLinks(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV || error == ENOENT;
}

}  // namespace

NewFile::NewFile(const std::string &folder, const std::string &hiddenName, unsigned mode, bool nameless)
{
    int fd = -1;
    if (nameless) {
        fd = OpenFile(folder.c_str(), O_TMPFILE | O_RDWR, mode);
        if (fd < 0 && !NamelessFilesRefused(errno))
            throw LastSystemError();
    }
    if (fd < 0) {
        // No stop between the name's making and its being marked for removal.
        const HeldStopSignals deferred(ArrivedSignal::Deliver);
        std::string name = HiddenPathIn(folder, hiddenName + ".XXXXXX");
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
    const HeldStopSignals deferred(ArrivedSignal::Deliver);
    std::string name = HiddenPathIn(folder, hiddenName + ".XXXXXX");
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
    return hidden_.empty() ? PathToDescriptor(fd_.Get()) : hidden_;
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
    const std::string self = PathToDescriptor(fd_.Get());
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
        hidden_ = HiddenPathBeside(path, "." + std::to_string(::getpid()) + "-" + std::to_string(attempt));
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

}  // namespace kovirda
