/*
 * Holds the stop signals back for the lifetime of an object, and lets a program ignore two signals
 * for good. The constructor blocks them and keeps the earlier mask, which the destructor puts
 * back. With Drop, the destructor first takes what is still pending and restores the SIGPIPE
 * action last.
 */
#include "system/stop_signals.h"

#include <ctime>

namespace kovirda {
namespace {

void SetAction(int signal, void (*handler)(int), struct sigaction *before) noexcept
{
    struct sigaction action {};
    action.sa_handler = handler;
    ::sigaction(signal, &action, before);
}

}  // namespace

HeldStopSignals::HeldStopSignals(ArrivedSignal ending) : ending_(ending)
{
    sigemptyset(&held_);
    for (const int signal : StopSignals)
        sigaddset(&held_, signal);
    // An ignored signal is dropped even while held back: a SIGPIPE sent now must wait too.
    if (ending_ == ArrivedSignal::Drop)
        SetAction(SIGPIPE, SIG_DFL, &pipeBefore_);
    ::sigprocmask(SIG_BLOCK, &held_, &before_);
}

HeldStopSignals::~HeldStopSignals()
{
    if (ending_ == ArrivedSignal::Drop) {
        while (TakeArrived() != 0) {
        }
    }
    ::sigprocmask(SIG_SETMASK, &before_, nullptr);
    if (ending_ == ArrivedSignal::Drop)
        ::sigaction(SIGPIPE, &pipeBefore_, nullptr);
}

int HeldStopSignals::TakeArrived() const
{
    // A zero timeout makes the wait a poll: with nothing pending it fails at once.
    const timespec now{};
    const int signal = ::sigtimedwait(&held_, nullptr, &now);
    return signal > 0 ? signal : 0;
}

void IgnoreFileSizeLimit() noexcept
{
    std::signal(SIGXFSZ, SIG_IGN);
}

void IgnoreClosedPipes() noexcept
{
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace kovirda
