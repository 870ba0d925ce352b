/*
 * Wraps the plain open, read and write calls so that callers get either a result or an IoError.
 * Each of them goes through Retrying, and LastSystemError must follow a failure directly, before
 * another call can change errno. The two reads that fill a buffer share one loop and differ only
 * in the call that fetches a piece.
 */
#include "storage/system_call.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kovirda {

int OpenOrThrow(const char *path, int flags, unsigned mode)
{
    const int fd = Retrying([&] { return ::open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode)); });
    if (fd < 0)
        throw LastSystemError();
    return fd;
}

void WriteAll(int fd, const char *bytes, std::size_t size)
{
    // A write may take only part of the bytes, so each round goes on from `done`. With a size of 0
    // no call is made.
    for (std::size_t done = 0; done < size;) {
        const ssize_t part = Retrying([&] { return ::write(fd, bytes + done, size - done); });
        if (part < 0)
            throw LastSystemError();
        // Without this a call that writes nothing would be repeated forever.
        if (part == 0)
            throw IoError(IoCode::DiskFull);
        done += static_cast<std::size_t>(part);
    }
}

std::size_t ReadSome(int fd, char *into, std::size_t size)
{
    const ssize_t got = Retrying([&] { return ::read(fd, into, size); });
    if (got < 0)
        throw LastSystemError();
    return static_cast<std::size_t>(got);
}

namespace {

// Reads until `size` bytes or the end, each piece through `readPiece(into, room, done)`.
template <typename ReadPiece>
std::size_t ReadFully(char *into, std::size_t size, ReadPiece readPiece)
{
    std::size_t done = 0;
    while (done < size) {
        // `done` is passed along for positioned reads, which must work out their own place in the
        // file.
        const ssize_t part = Retrying([&] { return readPiece(into + done, size - done, done); });
        if (part < 0)
            throw LastSystemError();
        if (part == 0)
            break;
        done += static_cast<std::size_t>(part);
    }
    return done;
}

}  // namespace

std::size_t ReadUpTo(int fd, char *into, std::size_t size)
{
    return ReadFully(into, size, [fd](char *at, std::size_t room, std::size_t) { return ::read(fd, at, room); });
}

std::size_t ReadUpToAt(int fd, char *into, std::size_t size, std::int64_t offset)
{
    return ReadFully(into, size, [fd, offset](char *at, std::size_t room, std::size_t done) {
        // pread does not move the descriptor's position, so the offset advances by hand: from
        // offset 100, after a piece of 30 bytes, the next starts at 130.
        return ::pread(fd, at, room, static_cast<off_t>(offset) + static_cast<off_t>(done));
    });
}

}  // namespace kovirda

namespace kovirda {

std::optional<int> TerminalColumns(int fd)
{
    if (::isatty(fd) != 1)
        return std::nullopt;
    winsize size{};
    // A terminal that does not tell its size gives 0, as does one that reports zero columns.
    return ::ioctl(fd, TIOCGWINSZ, &size) == 0 ? int{size.ws_col} : 0;
}

}  // namespace kovirda
