#pragma once
// The I/O error every failed file operation raises: a numeric code and the text the user reads.

#include <stdexcept>
#include <string>

namespace kovirda {

namespace IoCode {
inline constexpr int FileNotFound = 2;
inline constexpr int InvalidFilename = 3;
inline constexpr int TooManyOpenFiles = 4;
inline constexpr int AccessDenied = 5;
inline constexpr int ReadBeyondEnd = 100;
inline constexpr int DiskFull = 101;
inline constexpr int FileNotOpen = 103;
inline constexpr int InvalidNumericInput = 106;
// A record before the first, or one whose byte offset does not fit in a signed 32-bit number.
inline constexpr int OutOfReach = 131;
// An interrupted import's journal waits beside the data file (the system's EBUSY, "busy"):
// nothing may be written until the data tool has finished it.
inline constexpr int WritePending = 1016;
// Any other system error N is shown as code 1000 + N, clear of the codes above: EIO is 1005.
inline constexpr int SystemErrorBase = 1000;
}  // namespace IoCode

class IoError : public std::runtime_error {
public:
    explicit IoError(int code);
    [[nodiscard]] int Code() const noexcept { return code_; }

private:
    int code_;
};

// The user's text for a code, without the full stop the error box adds.
[[nodiscard]] std::string IoErrorText(int code);

// The one place where an operating-system error number becomes the program's code: an error
// that means what one of the program's texts says gets that text's code; every other one gets
// a code of its own, so that no box ever says something the system did not.
[[nodiscard]] int IoCodeFromErrno(int error);

}  // namespace kovirda
