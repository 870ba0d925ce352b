#pragma once
// Calling the system, the one way every room does it: a call cut short by a signal is made
// again, and a failure becomes the I/O error the user reads (IoCodeFromErrno).

#include <cerrno>
#include <cstddef>
#include <optional>
#include <cstdint>

#include "storage/io_error.h"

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

// Opens `path` with O_CLOEXEC added; raises the error when it cannot.
[[nodiscard]] int OpenOrThrow(const char *path, int flags, unsigned mode = 0);
// Writes all `size` bytes to `fd` at its position, in as many calls as it takes; a call that
// writes nothing is "Disk full".
void WriteAll(int fd, const char *bytes, std::size_t size);
// Reads what one call gives, up to `size` bytes; 0 only at the end.
std::size_t ReadSome(int fd, char *into, std::size_t size);
// Reads until `size` bytes are in or the input ends; returns how many.
std::size_t ReadUpTo(int fd, char *into, std::size_t size);
// The same from byte `offset`, leaving the position where it was.
std::size_t ReadUpToAt(int fd, char *into, std::size_t size, std::int64_t offset);

}  // namespace kovirda

namespace kovirda {

// The width of the terminal `fd` is, in columns: 0 when it is a terminal of unknown width, none
// when it is not a terminal.
[[nodiscard]] std::optional<int> TerminalColumns(int fd);

}  // namespace kovirda
