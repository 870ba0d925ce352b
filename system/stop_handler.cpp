// The stop signals' handler (stop_signals.h): what it removes and blanks before a stop signal
// ends the program, apart from holding them back, so that code that only holds them (the
// spreadsheet module) carries no table of names of its own.

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <unistd.h>

#include "system/stop_signals.h"

namespace kovirda {
namespace {

// The hidden names of files being made, removed by the stop signals' handler. A slot's path is
// written before it is marked used, so the handler never reads half a path.
constexpr std::size_t NameSlots = 4;
std::array<std::array<char, PATH_MAX>, NameSlots> removedNames{};
volatile std::sig_atomic_t slotUsed[NameSlots] = {};

// The terminal line blanked by the handler, and how many columns of it; no line when the
// descriptor is negative.
volatile std::sig_atomic_t blankedFd = -1;
volatile std::sig_atomic_t blankedColumns = 0;

// "\r", spaces over `columns`, "\r": write() alone, as a signal handler may call.
void Blank(int fd, std::size_t columns) noexcept
{
    static constexpr char spaces[] = "                                                                ";
    if (::write(fd, "\r", 1) < 0)
        return;
    while (columns > 0) {
        const ssize_t wrote = ::write(fd, spaces, std::min(columns, sizeof spaces - 1));
        if (wrote <= 0)
            return;
        columns -= static_cast<std::size_t>(wrote);
    }
    (void)!::write(fd, "\r", 1);
}

extern "C" void RemoveNamesAndStop(int signal)
{
    for (std::size_t i = 0; i < NameSlots; ++i) {
        if (slotUsed[i])
            ::unlink(removedNames[i].data());
    }
    if (const int fd = blankedFd; fd >= 0)
        Blank(fd, static_cast<std::size_t>(blankedColumns));
    // The handler was reset on entry (SA_RESETHAND): the signal ends the program once we return.
    ::raise(signal);
}

// A signal left to its default (to end the program) removes the names and blanks the line
// first; one the program ignores or handles itself is left to it.
void HandleStopSignals()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    for (const int signal : StopSignals) {
        struct sigaction before {};
        if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler != SIG_DFL)
            continue;
        struct sigaction removing {};
        removing.sa_handler = RemoveNamesAndStop;
        removing.sa_flags = SA_RESETHAND;
        sigemptyset(&removing.sa_mask);
        ::sigaction(signal, &removing, nullptr);
    }
}

}  // namespace

void BlankOnStop(int fd, std::size_t columns) noexcept
{
    blankedFd = -1;  // the handler never pairs the new descriptor with the old width
    blankedColumns = static_cast<std::sig_atomic_t>(std::min<std::size_t>(columns, SIG_ATOMIC_MAX));
    if (fd >= 0)
        HandleStopSignals();
    blankedFd = fd;
}

int RemoveOnStop(const std::string &path)
{
    if (path.size() >= PATH_MAX)
        return -1;
    HandleStopSignals();
    for (std::size_t i = 0; i < NameSlots; ++i) {
        if (!slotUsed[i]) {
            std::memcpy(removedNames[i].data(), path.c_str(), path.size() + 1);
            slotUsed[i] = 1;
            return static_cast<int>(i);
        }
    }
    return -1;
}

void KeepOnStop(int slot) noexcept
{
    if (slot >= 0)
        slotUsed[slot] = 0;
}

}  // namespace kovirda
