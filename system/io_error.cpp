/*
 * Turns system error numbers into the program's codes, and codes into the text an IoError carries.
 * The two switches belong together: a code without a text of its own still reads as "I/O error"
 * and its number.
 */
#include "system/io_error.h"

#include <cerrno>

namespace kovirda {

IoError::IoError(int code) : std::runtime_error(IoErrorText(code)), code_(code) {}

std::string IoErrorText(int code)
{
    switch (code) {
    case IoCode::FileNotFound: return "File not found";
    case IoCode::InvalidFilename: return "Invalid filename";
    case IoCode::TooManyOpenFiles: return "Too many open files";
    case IoCode::AccessDenied: return "File access denied";
    case IoCode::ReadBeyondEnd: return "Read beyond end of file";
    case IoCode::DiskFull: return "Disk full";
    case IoCode::InvalidNumericInput: return "Invalid numeric input";
    // FileNotOpen, OutOfReach and WritePending end up here, the last as "I/O error 1016".
    default: return "I/O error " + std::to_string(code);
    }
}

int IoCodeFromErrno(int error)
{
    switch (error) {
    case ENOENT: return IoCode::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return IoCode::InvalidFilename;
    case EMFILE:
    case ENFILE: return IoCode::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY: return IoCode::AccessDenied;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return IoCode::DiskFull;
    // On Linux EEXIST is 17, so it becomes 1017.
    default: return IoCode::SystemErrorBase + error;
    }
}

}  // namespace kovirda
