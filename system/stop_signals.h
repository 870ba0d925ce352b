#pragma once
// The signals that stop the program (Ctrl-C, a terminal closed, a logout, a closed pipe), in one
// list, and everything the program does about them: what is removed and blanked before one ends
// it, and holding them back while something must not be cut in half.

#include <csignal>
#include <cstddef>
#include <string>

namespace kovirda {

// The stop signals, each of which ends the program by default.
inline constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// From now on a stop signal ending the program first blanks `columns` of the current line of the
// terminal `fd` ("\r", spaces, "\r"), where a line of progress is drawn, so that the shell's
// prompt comes after at the beginning of an empty line. A negative `fd` blanks nothing.
void BlankOnStop(int fd, std::size_t columns) noexcept;

// Has the name `path` removed should a stop signal end the program; returns its slot, or -1
// where none is free (or the path is too long), when the name stays behind.
[[nodiscard]] int RemoveOnStop(const std::string &path);
// Forgets the name in `slot` (one from RemoveOnStop; -1 is nothing).
void KeepOnStop(int slot) noexcept;

// What becomes of a stop signal that arrived while they were held, when the holding ends.
enum class ArrivedSignal {
    // Delivered then: the program stops once what was held for is done (its files named or
    // removed). A signal the program ignores stays ignored.
    Deliver,
    // Dropped then, since what it would have stopped is done; the holder takes it before with
    // TakeArrived. An ignored SIGPIPE is held too, so that a closed pipe is seen.
    Drop,
};

// While it lives, the stop signals wait instead of ending the program.
class HeldStopSignals {
public:
    explicit HeldStopSignals(ArrivedSignal ending);
    HeldStopSignals(const HeldStopSignals &) = delete;
    HeldStopSignals &operator=(const HeldStopSignals &) = delete;
    ~HeldStopSignals();

    // The stop signal that arrived, taken so that it is not delivered; 0 when none did.
    [[nodiscard]] int TakeArrived() const;

private:
    ArrivedSignal ending_;
    sigset_t held_{}, before_{};
    struct sigaction pipeBefore_ {};
};

// A file-size limit comes back as a failed write ("Disk full") instead of ending the program.
void IgnoreFileSizeLimit() noexcept;
// A write to a closed pipe comes back as a failed write instead of ending the program.
void IgnoreClosedPipes() noexcept;

}  // namespace kovirda
