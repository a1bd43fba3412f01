// Start-up as seen from outside: the time from starting a program until the X server first reports
// damage (a repaint reaching it) on a window of that program, with nothing inside the program
// watching. Runs each PROGRAM (a command line, split at spaces) in turn, N times, and ends each
// once painted. It checks that startup.sh's programs, which watch for their own first paint, time
// what the editor itself does (`build/nimo` against `bench_window_nimo`).
//
//   startup_external [--runs N] PROGRAM...
//
// Needs the display in DISPLAY with a window manager (scripts/with-display.sh gives both).
#include "x_window_pid.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
} // windows may go before they are asked

// Milliseconds from the fork until the program's first damaged window, or -1.
double firstPaintMs(Display* display, int damageEvent, const std::vector<std::string>& command) {
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    XSync(display, False);
    while (XPending(display)) {
        XEvent event;
        XNextEvent(display, &event);
    }
    const auto started = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::vector<Damage> damages;
    double ms = -1;
    const auto deadline = started + std::chrono::seconds(20);
    while (ms < 0 && Clock::now() < deadline) {
        while (ms < 0 && XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify) {
                damages.push_back(
                    XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty));
            } else if (event.type == damageEvent + XDamageNotify) {
                const auto& damage = reinterpret_cast<XDamageNotifyEvent&>(event);
                if (windowPid(display, damage.drawable) == pid)
                    ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
            }
        }
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        ::poll(&fd, 1, 50);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    for (const Damage damage : damages)
        XDamageDestroy(display, damage);
    XSync(display, False);
    return ms;
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0 : samples[samples.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    int runs = 20;
    std::vector<std::vector<std::string>> programs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
            continue;
        }
        std::istringstream words(argv[i]);
        std::vector<std::string> command;
        for (std::string word; words >> word;)
            command.push_back(word);
        if (!command.empty())
            programs.push_back(command);
    }
    Display* display = XOpenDisplay(nullptr);
    int damageEvent = 0, damageError = 0;
    if (!display || !XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "no X display with the DAMAGE extension\n");
        return 1;
    }
    if (programs.empty()) {
        std::fprintf(stderr, "usage: startup_external [--runs N] PROGRAM...\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    // Two warm-up runs each, then the programs take turns, each round in the other order.
    std::vector<std::vector<double>> times(programs.size());
    for (int run = -2; run < runs; ++run) {
        for (std::size_t k = 0; k < programs.size(); ++k) {
            const std::size_t p = run % 2 ? programs.size() - 1 - k : k;
            const double ms = firstPaintMs(display, damageEvent, programs[p]);
            if (ms < 0) {
                std::fprintf(stderr, "%s: no window painted\n", programs[p][0].c_str());
                return 1;
            }
            if (run >= 0)
                times[p].push_back(ms);
        }
    }
    std::printf("%-50s %10s   (%d runs each)\n", "program", "median ms", runs);
    for (std::size_t p = 0; p < programs.size(); ++p)
        std::printf("%-50s %10.1f %7.3f\n", programs[p][0].c_str(), median(times[p]),
                    median(times[p]) / median(times.back()));
    XCloseDisplay(display);
    return 0;
}
