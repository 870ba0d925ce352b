/* Makes the program's calls on its data file fail on request, for the end-to-end tests.
 *
 * Loaded with LD_PRELOAD into the real program. While the file named by KOVIRDA_FAULTS holds a
 * line "CALL [ERRNO]", every CALL on a descriptor of "adatok.dat" (or, for fsync, of the folder
 * holding it) fails with ERRNO (a name such as EIO or ENOLCK, or a number; EIO when left out)
 * and does nothing. CALL is one of pread, pwrite, fdatasync, fsync, or fcntl (only a request for
 * a lock, waiting or not: F_OFD_SETLK(W) or F_SETLK(W) asking for a read or write lock; letting go
 * of a lock always works). Three more stand for a file system that lacks something, and fail
 * on any file: fchmod (a file system without Unix modes), tmpfile (an open asking for a nameless
 * file, O_TMPFILE) and linkat. The file is read afresh at every such call, so a test
 * turns faults on and off while the program runs; without the variable, or with the file empty
 * or missing, every call goes straight to the C library. */

#define _GNU_SOURCE
#undef _FORTIFY_SOURCE /* the checked inline versions of pread and read would clash with ours */
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#define DATA_FILE_NAME "adatok.dat"

/* Puts the C library's own `name` into the function pointer at `slot`. */
static void find_next(void *slot, const char *name)
{
    void *found = dlsym(RTLD_NEXT, name);
    if (!found)
        abort(); /* a preload that cannot pass calls on would change what the test sees */
    memcpy(slot, &found, sizeof found);
}

/* The errno of a name such as "EIO", or of a decimal number; 0 for neither. */
static int errno_of(const char *word)
{
    char *end;
    long number = strtol(word, &end, 10);
    if (end != word && *end == '\0')
        return number > 0 && number < 4096 ? (int)number : 0;
    for (int e = 1; e < 4096; ++e) {
        const char *name = strerrorname_np(e);
        if (name && strcmp(name, word) == 0)
            return e;
    }
    return 0;
}

/* The errno the control file asks `call` to fail with, or 0. Reads it whole each time: faults
 * come and go while the program runs. */
static int fault_for(const char *call)
{
    const char *control = getenv("KOVIRDA_FAULTS");
    if (!control || !*control)
        return 0;
    int fd = open(control, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[4096];
    size_t length = 0;
    ssize_t got;
    while (length < sizeof text - 1 &&
           (got = read(fd, text + length, sizeof text - 1 - length)) != 0) {
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        length += (size_t)got;
    }
    close(fd);
    text[length] = '\0';

    int error = 0;
    char *saved;
    for (char *line = strtok_r(text, "\n", &saved); line && !error;
         line = strtok_r(NULL, "\n", &saved)) {
        char *words;
        const char *name = strtok_r(line, " \t\r", &words);
        const char *code = strtok_r(NULL, " \t\r", &words);
        if (name && strcmp(name, call) == 0) {
            error = code ? errno_of(code) : EIO;
            if (!error)
                abort(); /* a typing error in a test must not pass as "no fault" */
        }
    }
    return error;
}

/* Whether `fd` is open on the data file: its path ends in "/adatok.dat". */
static int is_data_file(int fd)
{
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length < 0)
        return 0;
    path[length] = '\0';
    const char *base = strrchr(path, '/');
    return base && strcmp(base + 1, DATA_FILE_NAME) == 0;
}

/* Whether `fd` is open on a folder that holds the data file. */
static int is_data_folder(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    return fstatat(fd, DATA_FILE_NAME, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

/* Nonzero (and errno set) when this call is to fail. errno is kept as it was otherwise. */
static int injected(const char *call, int fd, int folder_too)
{
    const int saved = errno;
    int error = 0;
    if (is_data_file(fd) || (folder_too && is_data_folder(fd)))
        error = fault_for(call);
    errno = error ? error : saved;
    return error != 0;
}

/* Nonzero (and errno set) when `call`, which stands for a whole file system, is to fail. */
static int refused(const char *call)
{
    const int saved = errno;
    const int error = fault_for(call);
    errno = error ? error : saved;
    return error != 0;
}

typedef int (*fchmod_call)(int, mode_t);
typedef int (*open_call)(const char *, int, ...);
typedef int (*openat_call)(int, const char *, int, ...);
typedef int (*linkat_call)(int, const char *, int, const char *, int);
typedef ssize_t (*pread_call)(int, void *, size_t, off_t);
typedef ssize_t (*pwrite_call)(int, const void *, size_t, off_t);
typedef int (*sync_call)(int);
typedef int (*fcntl_call)(int, int, ...);

static pread_call next_pread, next_pread64;
static pwrite_call next_pwrite, next_pwrite64;
static sync_call next_fdatasync, next_fsync;
static fcntl_call next_fcntl, next_fcntl64;
static fchmod_call next_fchmod;
static open_call next_open, next_open64;
static openat_call next_openat, next_openat64;
static linkat_call next_linkat;

/* Looked up once, before the program's own code and threads run. */
__attribute__((constructor)) static void find_next_calls(void)
{
    find_next(&next_pread, "pread");
    find_next(&next_pread64, "pread64");
    find_next(&next_pwrite, "pwrite");
    find_next(&next_pwrite64, "pwrite64");
    find_next(&next_fdatasync, "fdatasync");
    find_next(&next_fsync, "fsync");
    find_next(&next_fcntl, "fcntl");
    find_next(&next_fcntl64, "fcntl64");
    find_next(&next_fchmod, "fchmod");
    find_next(&next_open, "open");
    find_next(&next_open64, "open64");
    find_next(&next_openat, "openat");
    find_next(&next_openat64, "openat64");
    find_next(&next_linkat, "linkat");
}

int fchmod(int fd, mode_t mode)
{
    return refused("fchmod") ? -1 : next_fchmod(fd, mode);
}

int linkat(int from_folder, const char *from, int to_folder, const char *to, int flags)
{
    return refused("linkat") ? -1 : next_linkat(from_folder, from, to_folder, to, flags);
}

/* The mode of an open that may create: passed on as the C library reads it. */
#define MODE_OF(flags, last)                                                                     \
    mode_t mode = 0;                                                                             \
    if ((flags) & (O_CREAT | __O_TMPFILE)) {                                                     \
        va_list arguments;                                                                       \
        va_start(arguments, last);                                                               \
        mode = va_arg(arguments, mode_t);                                                        \
        va_end(arguments);                                                                       \
    }

static int nameless_refused(int flags)
{
    return (flags & __O_TMPFILE) == __O_TMPFILE && refused("tmpfile");
}

int open(const char *path, int flags, ...)
{
    MODE_OF(flags, flags)
    return nameless_refused(flags) ? -1 : next_open(path, flags, mode);
}

int open64(const char *path, int flags, ...)
{
    MODE_OF(flags, flags)
    return nameless_refused(flags) ? -1 : next_open64(path, flags, mode);
}

int openat(int folder, const char *path, int flags, ...)
{
    MODE_OF(flags, flags)
    return nameless_refused(flags) ? -1 : next_openat(folder, path, flags, mode);
}

int openat64(int folder, const char *path, int flags, ...)
{
    MODE_OF(flags, flags)
    return nameless_refused(flags) ? -1 : next_openat64(folder, path, flags, mode);
}

ssize_t pread(int fd, void *buffer, size_t count, off_t offset)
{
    return injected("pread", fd, 0) ? -1 : next_pread(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void *buffer, size_t count, off_t offset)
{
    return injected("pread", fd, 0) ? -1 : next_pread64(fd, buffer, count, offset);
}

ssize_t pwrite(int fd, const void *buffer, size_t count, off_t offset)
{
    return injected("pwrite", fd, 0) ? -1 : next_pwrite(fd, buffer, count, offset);
}

ssize_t pwrite64(int fd, const void *buffer, size_t count, off_t offset)
{
    return injected("pwrite", fd, 0) ? -1 : next_pwrite64(fd, buffer, count, offset);
}

int fdatasync(int fd)
{
    return injected("fdatasync", fd, 0) ? -1 : next_fdatasync(fd);
}

int fsync(int fd)
{
    return injected("fsync", fd, 1) ? -1 : next_fsync(fd);
}

/* Whether an fcntl call asks for a lock. Unlocking is left alone: a lock the program holds must
 * always go, or a fault would leave the file locked for the next command. */
static int asks_for_lock(int command, const void *argument)
{
    if (command != F_OFD_SETLKW && command != F_SETLKW && command != F_OFD_SETLK &&
        command != F_SETLK)
        return 0;
    const struct flock *lock = argument;
    return lock && lock->l_type != F_UNLCK;
}

/* Every fcntl command but a request for a lock passes on untouched. The third argument is
 * passed on as a pointer-sized word, as the C library itself reads it. */
static int lock_or_pass(fcntl_call next, int fd, int command, void *argument)
{
    if (asks_for_lock(command, argument) && injected("fcntl", fd, 0))
        return -1;
    return next(fd, command, argument);
}

int fcntl(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    return lock_or_pass(next_fcntl, fd, command, argument);
}

int fcntl64(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    void *argument = va_arg(arguments, void *);
    va_end(arguments);
    return lock_or_pass(next_fcntl64, fd, command, argument);
}
