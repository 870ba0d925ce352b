#pragma once
// Ctrl-C, a terminal closed, a logout or a closed pipe end a program at once. During an append
// that would leave part of an import in the data file, so while one runs they are held back and
// looked for between writes, where the append can still be undone.

#include <csignal>
#include <stdexcept>

namespace kovirda::data {

// The append was stopped by a signal, and undone.
class Stopped : public std::runtime_error {
public:
    explicit Stopped(int signal);
    [[nodiscard]] int Signal() const noexcept { return signal_; }

private:
    int signal_;
};

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGPIPE wait instead of ending the program.
class HeldStopSignals {
public:
    HeldStopSignals();
    HeldStopSignals(const HeldStopSignals &) = delete;
    HeldStopSignals &operator=(const HeldStopSignals &) = delete;
    // Lets them through again; one that arrived and was not taken is dropped, since what it
    // would have stopped is done.
    ~HeldStopSignals();

    // Raises Stopped for a signal that has arrived.
    void ThrowIfArrived() const;

private:
    sigset_t held_{}, before_{};
    struct sigaction pipeBefore_ {};
};

}  // namespace kovirda::data
