/*
 * Wraps the system's calls for opening, reading and writing, so that an interrupted call is
 * repeated and a short transfer is carried on. WriteFully and ReadFully own the loops, and the
 * public functions hand them a lambda making a single call. Failures are thrown as IoError, except
 * that OpenFile returns -1 and LinkTarget an empty string.
 */
#include "system/system_call.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

namespace kovirda {

int OpenFile(const char *path, int flags, unsigned mode)
{
    return Retrying([&] { return ::open(path, flags | O_CLOEXEC, static_cast<mode_t>(mode)); });
}

int OpenOrThrow(const char *path, int flags, unsigned mode)
{
    const int fd = OpenFile(path, flags, mode);
    if (fd < 0)
        throw LastSystemError();
    return fd;
}

namespace {

// Writes all `size` bytes, each piece through `writePiece(from, left, done)`.
template <typename WritePiece>
void WriteFully(const char *bytes, std::size_t size, WritePiece writePiece)
{
    // A size of 0 makes no call. If the first call takes 4 of 10 bytes, the second starts at bytes
    // + 4 with 6 left.
    for (std::size_t done = 0; done < size;) {
        const ssize_t part = Retrying([&] { return writePiece(bytes + done, size - done, done); });
        if (part < 0)
            throw LastSystemError();
        if (part == 0)
            throw IoError(IoCode::DiskFull);
        done += static_cast<std::size_t>(part);
    }
}

// Reads until `size` bytes or the end, each piece through `readPiece(into, room, done)`.
template <typename ReadPiece>
std::size_t ReadFully(char *into, std::size_t size, ReadPiece readPiece)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t part = Retrying([&] { return readPiece(into + done, size - done, done); });
        if (part < 0)
            throw LastSystemError();
        // The input ended early: the caller learns it from a count below `size`, not from an
        // error.
        if (part == 0)
            break;
        done += static_cast<std::size_t>(part);
    }
    return done;
}

// The descriptor's position does not move with positioned calls, so each piece needs its own
// place: offset 100 with 4 bytes done is 104.
off_t At(std::int64_t offset, std::size_t done)
{
    return static_cast<off_t>(offset) + static_cast<off_t>(done);
}

}  // namespace

void WriteAll(int fd, const char *bytes, std::size_t size)
{
    WriteFully(bytes, size, [fd](const char *from, std::size_t left, std::size_t) { return ::write(fd, from, left); });
}

void WriteAllAt(int fd, const char *bytes, std::size_t size, std::int64_t offset)
{
    WriteFully(bytes, size, [fd, offset](const char *from, std::size_t left, std::size_t done) {
        return ::pwrite(fd, from, left, At(offset, done));
    });
}

std::size_t ReadSome(int fd, char *into, std::size_t size)
{
    const ssize_t got = Retrying([&] { return ::read(fd, into, size); });
    if (got < 0)
        throw LastSystemError();
    return static_cast<std::size_t>(got);
}

std::size_t ReadUpTo(int fd, char *into, std::size_t size)
{
    return ReadFully(into, size, [fd](char *at, std::size_t room, std::size_t) { return ::read(fd, at, room); });
}

std::size_t ReadUpToAt(int fd, char *into, std::size_t size, std::int64_t offset)
{
    return ReadFully(into, size, [fd, offset](char *at, std::size_t room, std::size_t done) {
        return ::pread(fd, at, room, At(offset, done));
    });
}

std::string LinkTarget(const std::string &path)
{
    std::string target(PATH_MAX, '\0');
    const ssize_t size = ::readlink(path.c_str(), target.data(), target.size());
    // readlink cuts a long target without an error, so a result filling the whole buffer may be
    // incomplete and is given up.
    if (size <= 0 || static_cast<std::size_t>(size) == target.size())
        return {};
    target.resize(static_cast<std::size_t>(size));
    const auto slash = path.rfind('/');
    if (target.starts_with('/') || slash == std::string::npos)
        return target;
    // The slash is kept: a link at `dir/a` pointing to `b.dat` gives `dir/b.dat`.
    return path.substr(0, slash + 1) + target;
}

}  // namespace kovirda
