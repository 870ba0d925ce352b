#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include "system/stop_signals.h"

using namespace kovirda;

namespace {

// How a child that holds the stop signals with `ending`, is sent SIGTERM meanwhile, and then
// lets them go ends: the status waitpid gives.
int StatusAfterHolding(ArrivedSignal ending, bool takeIt)
{
    const pid_t child = ::fork();
    if (child == 0) {
        int taken = 0;
        {
            const HeldStopSignals held(ending);
            ::kill(::getpid(), SIGTERM);
            if (takeIt)
                taken = held.TakeArrived();
        }
        ::_exit(taken == SIGTERM ? 3 : 0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
}

}  // namespace

// A stop signal that comes while held waits; at the end it is delivered or dropped, as the holder
// said, and one taken meanwhile is the holder's to act on.
TEST(StopSignals, AHeldSignalIsDeliveredOrDroppedAsTheHolderSaid)
{
    const int delivered = StatusAfterHolding(ArrivedSignal::Deliver, false);
    EXPECT_TRUE(WIFSIGNALED(delivered) && WTERMSIG(delivered) == SIGTERM) << delivered;
    const int dropped = StatusAfterHolding(ArrivedSignal::Drop, false);
    EXPECT_TRUE(WIFEXITED(dropped) && WEXITSTATUS(dropped) == 0) << dropped;
    const int taken = StatusAfterHolding(ArrivedSignal::Drop, true);
    EXPECT_TRUE(WIFEXITED(taken) && WEXITSTATUS(taken) == 3) << taken;
}
