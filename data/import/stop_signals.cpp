#include "data/import/stop_signals.h"

#include <cstring>
#include <ctime>
#include <string>

#include "data/common/translation.h"

namespace kovirda::data {
namespace {

// The signal that arrived among `signals`, taken off the queue; 0 when none did.
int TakeArrived(const sigset_t &signals)
{
    const timespec now{};
    const int signal = ::sigtimedwait(&signals, nullptr, &now);
    return signal > 0 ? signal : 0;
}

}  // namespace

Stopped::Stopped(int signal)
    : std::runtime_error(sigabbrev_np(signal)
                             ? Format(_("stopped by SIG%s; the import was undone and nothing was added"),
                                      sigabbrev_np(signal))
                             : Format(_("stopped by signal %lld; the import was undone and nothing was added"),
                                      signal)),
      signal_(signal)
{
}

HeldStopSignals::HeldStopSignals()
{
    sigemptyset(&held_);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaddset(&held_, signal);
    // An ignored signal is dropped even while held back: a SIGPIPE sent now must wait too.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &byDefault, &pipeBefore_);
    ::sigprocmask(SIG_BLOCK, &held_, &before_);
}

HeldStopSignals::~HeldStopSignals()
{
    while (TakeArrived(held_) != 0) {
    }
    ::sigprocmask(SIG_SETMASK, &before_, nullptr);
    ::sigaction(SIGPIPE, &pipeBefore_, nullptr);
}

void HeldStopSignals::ThrowIfArrived() const
{
    if (const int signal = TakeArrived(held_))
        throw Stopped(signal);
}

}  // namespace kovirda::data
