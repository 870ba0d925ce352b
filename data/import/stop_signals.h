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

// Raises Stopped for a stop signal that arrived while `held` holds them back (ArrivedSignal::Drop).
void ThrowIfStopped(const HeldStopSignals &held);

}  // namespace kovirda::data
