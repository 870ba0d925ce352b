/*
 * Runs one function on its own thread and carries its exception back to the thread that calls
 * Wait. The worker writes `error_` and the owner reads it only after the join, so no lock is
 * needed.
 */
#include "system/background_work.h"

#include <csignal>
#include <pthread.h>
#include <utility>

#include "system/stop_signals.h"

namespace kovirda {

BackgroundWork::BackgroundWork(std::function<void()> work)
{
    // A new thread starts with the signal mask of the one that makes it.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (const int signal : StopSignals)
        sigaddset(&stops, signal);
    ::pthread_sigmask(SIG_BLOCK, &stops, &before);
    // A thread that cannot be made must also leave the caller's mask as it was. Restoring
    // `before`, not unblocking, keeps signals the caller already held.
    try {
        thread_ = std::thread([this, work = std::move(work)] {
            try {
                work();
            } catch (...) {
                // An exception leaving a thread's function would end the program.
                error_ = std::current_exception();
            }
        });
    } catch (...) {
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        throw;
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

BackgroundWork::~BackgroundWork()
{
    if (thread_.joinable())
        thread_.join();
}

void BackgroundWork::Wait()
{
    if (thread_.joinable())
        thread_.join();
    // Taking the error out means a second Wait returns quietly.
    if (error_)
        std::rethrow_exception(std::exchange(error_, nullptr));
}

}  // namespace kovirda
