#pragma once
// Calling the system, the one way every room does it: a call cut short by a signal is made
// again, and a failure becomes the I/O error the user reads (IoCodeFromErrno). The one open, the
// one full read loop and the one full write loop, each with and without an offset.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

#include "system/io_error.h"

namespace kovirda {

// Makes `call` again for as long as it fails with EINTR, and returns what it last returned.
template <typename Call>
auto Retrying(Call call)
{
    decltype(call()) result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

// The error of the call that just failed, from errno.
[[nodiscard]] inline IoError LastSystemError()
{
    return IoError(IoCodeFromErrno(errno));
}

// Opens `path` with O_CLOEXEC added; -1 with errno set when it cannot, for a caller that looks
// at why.
[[nodiscard]] int OpenFile(const char *path, int flags, unsigned mode = 0);
// The same, raising the error when it cannot.
[[nodiscard]] int OpenOrThrow(const char *path, int flags, unsigned mode = 0);
// Writes all `size` bytes to `fd` at its position, in as many calls as it takes; a call that
// writes nothing is "Disk full". A cut-short write is tried on: the next call says why (no room,
// the size limit), as the system tells it.
void WriteAll(int fd, const char *bytes, std::size_t size);
// The same at byte `offset`, leaving the position where it was.
void WriteAllAt(int fd, const char *bytes, std::size_t size, std::int64_t offset);
// Reads what one call gives, up to `size` bytes; 0 only at the end.
std::size_t ReadSome(int fd, char *into, std::size_t size);
// Reads until `size` bytes are in or the input ends; returns how many.
std::size_t ReadUpTo(int fd, char *into, std::size_t size);
// The same from byte `offset`, leaving the position where it was.
std::size_t ReadUpToAt(int fd, char *into, std::size_t size, std::int64_t offset);
// Where the symbolic link at `path` points, as a path from here (its folder joined to a relative
// target); empty when `path` is no link or cannot be read.
[[nodiscard]] std::string LinkTarget(const std::string &path);

}  // namespace kovirda
