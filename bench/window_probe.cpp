// Starts a windowed program on an X display and measures it from outside: the time from exec until
// its top-level window is mapped, exposed and first painted, and its peak resident memory then.
// Nothing is added to the program measured.
//
// Usage: window_probe [--settle-ms N] [--timeout-ms N] [--stop-with-term] -- PROGRAM [ARGS...]
// The program is ended with SIGKILL, or with SIGTERM (so that a profiler running it can write its
// results) when asked.
// Prints one line: "map_ms=.. expose_ms=.. paint_ms=.. cpu_ms=.. hwm_kb=.." and exits 0, or
// exits 1. cpu_ms is the CPU time the program used by the time its window was painted and idle.
//
// To see the window's first Expose and paint without a race, the probe acts as a minimal window
// manager: it takes the root window's substructure redirect, so the program's map request comes
// to the probe, which subscribes to the window's Expose and Damage events before mapping it.
// Configure requests are granted as asked. Paint is the first damage the program itself draws.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start, Clock::time_point when)
{
    return std::chrono::duration<double, std::milli>(when - start).count();
}

// Peak resident set size so far, from the kernel's own bookkeeping.
long PeakRssKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// CPU time used so far by all the program's threads, from the scheduler's nanosecond counts.
double CpuMs(pid_t pid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    double total = 0;
    for (const auto &task : std::filesystem::directory_iterator(tasks)) {
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long onCpuNs = 0;
        if (schedstat >> onCpuNs)
            total += static_cast<double>(onCpuNs) / 1e6;
    }
    return total;
}

bool otherManagerRunning = false;
int RedirectError(Display *, XErrorEvent *error)
{
    if (error->error_code == BadAccess)
        otherManagerRunning = true;
    return 0;
}

// Errors about windows that vanished meanwhile are expected and harmless.
int IgnoreError(Display *, XErrorEvent *) { return 0; }

struct Options {
    int settleMs = 150;
    int timeoutMs = 30000;
    int stopSignal = SIGKILL;
    std::vector<char *> command;
};

std::optional<Options> ParseOptions(int argc, char **argv)
{
    Options options;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--settle-ms") == 0 && i + 1 < argc)
            options.settleMs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--timeout-ms") == 0 && i + 1 < argc)
            options.timeoutMs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--stop-with-term") == 0)
            options.stopSignal = SIGTERM;
        else
            return std::nullopt;
    }
    for (++i; i < argc; ++i)
        options.command.push_back(argv[i]);
    if (options.command.empty())
        return std::nullopt;
    options.command.push_back(nullptr);
    return options;
}

}  // namespace

int main(int argc, char **argv)
{
    const std::optional<Options> options = ParseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr, "usage: window_probe [--settle-ms N] [--timeout-ms N] [--stop-with-term] -- "
                     "PROGRAM [ARGS...]\n");
        return 2;
    }

    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "window_probe: cannot open display\n");
        return 1;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "window_probe: the display has no DAMAGE extension\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    XSetErrorHandler(RedirectError);
    XSelectInput(display, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(display, False);
    if (otherManagerRunning) {
        std::fprintf(stderr, "window_probe: another window manager runs on this display\n");
        return 1;
    }
    XSetErrorHandler(IgnoreError);

    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, options->command[0], nullptr, nullptr, options->command.data(),
                     environ) != 0) {
        std::fprintf(stderr, "window_probe: cannot start %s\n", options->command[0]);
        return 1;
    }

    Window watched = None;
    std::optional<Clock::time_point> mapped, exposed, painted, lastActivity;
    const int connection = ConnectionNumber(display);
    bool childGone = false;
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            const Clock::time_point now = Clock::now();
            if (event.type == MapRequest) {
                const Window window = event.xmaprequest.window;
                if (watched == None) {
                    watched = window;
                    XSelectInput(display, window, ExposureMask | StructureNotifyMask);
                    XDamageCreate(display, window, XDamageReportRawRectangles);
                }
                XMapWindow(display, window);
            } else if (event.type == ConfigureRequest) {
                const XConfigureRequestEvent &request = event.xconfigurerequest;
                XWindowChanges changes{request.x,         request.y,       request.width,
                                       request.height,    request.border_width,
                                       request.above,     request.detail};
                XConfigureWindow(display, request.window,
                                 static_cast<unsigned>(request.value_mask), &changes);
            } else if (event.type == MapNotify && event.xmap.window == watched && !mapped) {
                mapped = now;
            } else if (event.type == Expose && event.xexpose.window == watched && !exposed) {
                exposed = now;
                lastActivity = now;
            } else if (event.type == damageEvent + XDamageNotify && exposed) {
                if (!painted)
                    painted = now;
                lastActivity = now;
            }
        }
        XFlush(display);

        const Clock::time_point now = Clock::now();
        if (painted && MsSince(*lastActivity, now) >= options->settleMs)
            break;
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            childGone = true;
            break;
        }
        if (MsSince(start, now) > options->timeoutMs)
            break;
        pollfd descriptor{connection, POLLIN, 0};
        poll(&descriptor, 1, 5);
    }

    // Peak memory and CPU time are read while the program still runs, then the program is ended.
    const long hwm = childGone ? -1 : PeakRssKb(child);
    const double cpu = childGone ? -1 : CpuMs(child);
    if (!childGone) {
        kill(child, options->stopSignal);
        if (options->stopSignal != SIGKILL) {  // a profiler under it writes its results first
            for (int waited = 0; waited < 30000 && waitpid(child, nullptr, WNOHANG) != child;
                 waited += 10)
                usleep(10'000);
            kill(child, SIGKILL);
        }
        waitpid(child, nullptr, 0);
    }
    XCloseDisplay(display);

    if (!painted || hwm < 0) {
        std::fprintf(stderr, "window_probe: %s\n",
                     childGone ? "the program ended before painting its window"
                               : "no painted window before the time-out");
        return 1;
    }
    std::printf("map_ms=%.2f expose_ms=%.2f paint_ms=%.2f cpu_ms=%.2f hwm_kb=%ld\n",
                MsSince(start, *mapped), MsSince(start, *exposed), MsSince(start, *painted), cpu,
                hwm);
    return 0;
}
