#pragma once
// Ctrl-C, a terminal closed, a logout or a closed pipe end a program at once. During an append
// that would leave part of an import in the data file, so while one runs they are held back and
// looked for between writes, where the append can still be undone.

#include <stdexcept>

#include "system/stop_signals.h"

namespace kovirda::data {

// The append was stopped by a signal, and undone.
class Stopped : public std::runtime_error {
public:
    explicit Stopped(int signal);
    [[nodiscard]] int Signal() const noexcept { return signal_; }

private:
    int signal_;
};

// While it lives, the stop signals wait instead of ending the program. When it goes, one that
// arrived and was not taken is dropped, since what it would have stopped is done.
class HeldStopSignals : public kovirda::HeldStopSignals {
public:
    HeldStopSignals() : kovirda::HeldStopSignals(ArrivedSignal::Drop) {}

    // Raises Stopped for a signal that has arrived.
    void ThrowIfArrived() const;
};

}  // namespace kovirda::data
