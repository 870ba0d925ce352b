/*
 * Turns a stop signal held back during an append into an exception whose message names it.
 */
#include "data/import/stop_signals.h"

#include <cstring>
#include <string>

#include "data/common/translation.h"

namespace kovirda::data {

// sigabbrev_np returns "INT" for SIGINT, hence the SIG prefix, and null for an unknown signal,
// whose number is shown instead.
Stopped::Stopped(int signal)
    : std::runtime_error(sigabbrev_np(signal)
                             ? Format(_("stopped by SIG%s; the import was undone and nothing was added"),
                                      sigabbrev_np(signal))
                             : Format(_("stopped by signal %lld; the import was undone and nothing was added"),
                                      signal)),
      signal_(signal)
{
}

void ThrowIfStopped(const HeldStopSignals &held)
{
    // Zero means none has arrived.
    if (const int signal = held.TakeArrived())
        throw Stopped(signal);
}

}  // namespace kovirda::data
