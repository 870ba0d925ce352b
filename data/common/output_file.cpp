#include "data/common/output_file.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/common/place_error.h"
#include "storage/system_call.h"

namespace kovirda::data {
namespace {

std::string FolderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void SyncFd(int fd)
{
    if (Retrying([&] { return ::fsync(fd); }) < 0)
        throw LastSystemError();
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path))
{
    // A dot name beside the target: the same file system, so the rename is atomic.
    const std::size_t slash = path_.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    temporary_ = path_.substr(0, base) + "." + path_.substr(base) + ".XXXXXX";
    AtPlace(path_, [&] {
        fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
        if (fd_ < 0)
            throw LastSystemError();
        // mkostemp makes it private; an exported file gets the mode any new file would.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(fd_, 0666 & ~mask) < 0)
            throw LastSystemError();
    });
}

OutputFile::~OutputFile()
{
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_)
        ::unlink(temporary_.c_str());
}

void OutputFile::Commit()
{
    AtPlace(path_, [&] {
        // The zip libraries replace the file at the temporary name: sync what is there now.
        const int written = OpenOrThrow(temporary_.c_str(), O_RDONLY);
        try {
            SyncFd(written);
        } catch (...) {
            ::close(written);
            throw;
        }
        ::close(written);
        if (::rename(temporary_.c_str(), path_.c_str()) < 0)
            throw LastSystemError();
        committed_ = true;
        const int folder = OpenOrThrow(FolderOf(path_).c_str(), O_RDONLY | O_DIRECTORY);
        const int synced = Retrying([&] { return ::fsync(folder); });
        ::close(folder);
        if (synced < 0)
            throw LastSystemError();
    });
}

}  // namespace kovirda::data
