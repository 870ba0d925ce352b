/*
 * Measures terminals and sends the standard error to /dev/null for the lifetime of an object. The
 * constructor keeps a duplicate of the old descriptor in saved_, and the destructor puts it back.
 * A negative saved_ means there is nothing to restore.
 */
#include "system/terminal.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "system/system_call.h"

namespace kovirda {

bool IsTerminal(int fd) noexcept
{
    return ::isatty(fd) == 1;
}

std::optional<int> TerminalColumns(int fd)
{
    if (!IsTerminal(fd))
        return std::nullopt;
    winsize size{};
    return ::ioctl(fd, TIOCGWINSZ, &size) == 0 ? int{size.ws_col} : 0;
}

QuietStandardError::QuietStandardError() noexcept
{
    const int nowhere = OpenFile("/dev/null", O_WRONLY);
    if (nowhere < 0)
        return;
    // Starting at 3 keeps the copy off the standard descriptors, even where one is closed.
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

}  // namespace kovirda
