#pragma once
// The terminal and the standard error: how wide a terminal is, and quieting the standard error
// for a library that prints its own error lines.

#include <optional>

namespace kovirda {

// Whether `fd` is a terminal.
[[nodiscard]] bool IsTerminal(int fd) noexcept;

// The width of the terminal `fd` is, in columns: 0 when it is a terminal of unknown width, none
// when it is not a terminal.
[[nodiscard]] std::optional<int> TerminalColumns(int fd);

// While it lives, what is written to the standard error goes nowhere: for a library that
// prints its own error lines where it also returns the error to its caller. Where the standard
// error cannot be moved aside, it stays as it is.
class QuietStandardError {
public:
    QuietStandardError() noexcept;
    QuietStandardError(const QuietStandardError &) = delete;
    QuietStandardError &operator=(const QuietStandardError &) = delete;
    ~QuietStandardError();

private:
    int saved_ = -1;  // the standard error as it was
};

}  // namespace kovirda
