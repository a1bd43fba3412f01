// File > Open of large plain text files, timed from outside for several programs on one X display:
// from starting the program with the file until its window, painted, answers a key, then the time
// from a key press to its repaint, and the program's peak resident memory.
//
//   open_external [--rounds N] [--keys K] [--sizes LIST] [--programs LIST] [--caret start|middle]
//                 [--settle S] [--folder DIR] [--view PROGRAM] [--kwrite PROGRAM] [--max-rss MB]
//                 [--verbose]
//
// Sizes (LIST is comma-separated): 10M, 100M, 522M, 1G of ASCII text in lines of 89 characters
// and a line break; newlines24M, 24 MB of line breaks alone; line1M, line10M and line100M, one
// line of 1, 10 and 100 million letters. The files are written into a new folder inside DIR (/tmp)
// and removed at the end. Programs: nimo (bench_window_nimo, the editor's own main(), the file
// opened through File > Open), bare (bench_window_bare, setPlainText() into a QPlainTextEdit),
// scintilla and scintilla-mirror (bench_window_scintilla, without and with the document buffer's
// copy), view (the program given by --view, started as the others), kwrite (KWrite, the file as its
// argument). For each size the programs take turns, one at a time, in the other order each round.
//
// The programs of this tree print "ready" once they have painted the opened document; KWrite says
// nothing, and shows its window before it reads a large file. From then on a key ("x") goes in
// through XTest every time the window has repainted after the one before: the program is ready at
// the first key whose repaint arrives, the next three keys each repainted within 100 ms (a window
// that answered and then froze for the rest of its load is not ready yet; KWrite does that; one
// that never gets there within a minute is marked slow and timed to its first answer). The
// time is from the fork to that repaint; the first paint of any window of the program is printed
// beside it. Then, after S seconds (0) for work a program leaves to its idle time, K keys (20),
// 30 ms apart, are timed from press to the first XDamage report of the window (keys with none
// within 2 s are counted as missed, and left out of the times). The peak memory is
// VmHWM of the process, read before it is ended, and printed per byte of the file too ("B/B": the
// whole process, so at 10 MB mostly what the program takes without a document). A program whose
// resident set grows past --max-rss (4500 MB) is ended and reported as over.
//
// Needs the display in DISPLAY with a window manager (scripts/with-display.sh), and for KWrite a
// session bus (run the whole under dbus-run-session).
#include "x_window_pid.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

double quantile(std::vector<double> samples, double q) {
    if (samples.empty())
        return std::nan("");
    std::sort(samples.begin(), samples.end());
    return samples[std::size_t(std::lround(q * double(samples.size() - 1)))];
}

std::vector<std::string> split(const std::string& text, char by) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, by);)
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

// ---- The files ----

struct Size {
    std::string name;
    std::uint64_t bytes;
    enum Kind { Text, Newlines, OneLine } kind;
};

const Size sizes[] = {
    {"10M", 10'000'000, Size::Text},
    {"100M", 100'000'000, Size::Text},
    {"522M", 522'000'000, Size::Text},
    {"1G", 1'000'000'000, Size::Text},
    {"newlines24M", 24'000'000, Size::Newlines},
    {"line1M", 1'000'000, Size::OneLine},
    {"line10M", 10'000'000, Size::OneLine},
    {"line100M", 100'000'000, Size::OneLine},
};

// Lines of 89 letters and spaces and a '\n', words of 2 to 10 letters; the same every time.
bool writeFile(const std::string& path, const Size& size) {
    std::ofstream out(path, std::ios::binary);
    std::string block;
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    std::uint64_t written = 0;
    while (written < size.bytes && out) {
        block.clear();
        while (block.size() < (1 << 20)) {
            if (size.kind == Size::Newlines) {
                block.append(1 << 20, '\n');
            } else if (size.kind == Size::OneLine) {
                for (int i = 0; i < 1 << 20; ++i)
                    block += char('a' + next() % 26);
            } else {
                std::string line;
                while (line.size() < 89) {
                    if (!line.empty())
                        line += ' ';
                    for (std::uint32_t n = 2 + next() % 9; n && line.size() < 89; --n)
                        line += char('a' + next() % 26);
                }
                line.back() = line.back() == ' ' ? 'e' : line.back();
                block += line;
                block += '\n';
            }
        }
        const std::uint64_t take = std::min<std::uint64_t>(block.size(), size.bytes - written);
        out.write(block.data(), std::streamsize(take));
        written += take;
    }
    return bool(out);
}

// ---- The programs ----

struct Program {
    std::string name;
    std::vector<std::string> command; // the file, and where the caret goes, are added
    bool kwrite = false;
};

std::vector<std::string> commandLine(const Program& program, const std::string& file,
                                     const std::string& caret, std::uint64_t lines) {
    std::vector<std::string> words = program.command;
    if (program.kwrite) {
        if (caret == "middle") {
            words.push_back("--line");
            words.push_back(std::to_string(lines / 2 + 1));
        }
        words.push_back(file);
    } else {
        words.insert(words.end(), {"--open", file, "--stay", "--caret", caret});
    }
    return words;
}

struct Run {
    double shownMs = std::nan(""), readyMs = std::nan("");
    std::vector<double> keys;
    int missed = 0;    // keys with no repaint within 2 s
    bool slow = false; // no three keys in a row answered within 100 ms
    long peakKb = 0;
    bool over = false, failed = false;
};

// ---- The display ----

int damageEvent = 0;

bool isMainWindow(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) &&
           attributes.map_state == IsViewable && attributes.width >= 100 &&
           attributes.height >= 100;
}

int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

long residentKb(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::strlen(field));
    return 0;
}

class Session {
public:
    Session(Display* display, const std::vector<std::string>& command, long maxKb, bool verbose)
        : m_display(display)
        , m_maxKb(maxKb)
        , m_verbose(verbose) {
        XSync(display, False);
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
        }
        int out[2];
        if (pipe(out) != 0)
            return;
        std::vector<char*> argv;
        argv.reserve(command.size() + 1);
        for (const std::string& word : command)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        m_started = Clock::now();
        m_pid = fork();
        if (m_pid == 0) {
            dup2(out[1], 1);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            close(out[0]);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        m_out = out[0];
        fcntl(m_out, F_SETFL, O_NONBLOCK);
    }

    ~Session() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            const auto deadline = Clock::now() + std::chrono::seconds(10);
            while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
                if (Clock::now() > deadline) {
                    kill(m_pid, SIGKILL);
                    waitpid(m_pid, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        for (const Damage damage : m_damages)
            XDamageDestroy(m_display, damage);
        XSync(m_display, False);
        if (m_out >= 0)
            close(m_out);
    }

    // Waits for `done` or the deadline, handling the display's events and the program's output;
    // false when the deadline passed, the program ended or grew too large.
    template <class Done> bool waitFor(Done done, Clock::time_point deadline) {
        while (!done()) {
            if (Clock::now() > deadline || m_ended || m_over)
                return false;
            pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_out, POLLIN, 0}};
            ::poll(fds, 2, 20);
            readOutput();
            handleEvents();
            checkProcess();
        }
        return true;
    }

    bool shown() const { return m_window != 0; }
    bool ready() const { return m_announced; }
    bool over() const { return m_over; }
    double shownMs() const { return msBetween(m_started, m_shownAt); }
    pid_t pid() const { return m_pid; }

    // Sends a key press and release to the window; the time of the press.
    Clock::time_point key() {
        XRaiseWindow(m_display, m_window);
        XSetInputFocus(m_display, m_window, RevertToParent, CurrentTime);
        XSync(m_display, False);
        drainDamage();
        // Reports come only when the damage grows from none: a report drained after this would
        // leave damage behind, and the key's repaint would then never be reported.
        XDamageSubtract(m_display, m_windowDamage, None, None);
        XSync(m_display, False);
        m_damaged = false;
        const KeyCode code = XKeysymToKeycode(m_display, XK_x);
        const auto pressed = Clock::now();
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        XFlush(m_display);
        return pressed;
    }
    bool damaged() const { return m_damaged; }
    Clock::time_point damagedAt() const { return m_damagedAt; }
    Clock::time_point started() const { return m_started; }

private:
    void readOutput() {
        char buffer[4096];
        for (ssize_t got; (got = read(m_out, buffer, sizeof buffer)) > 0;)
            m_output.append(buffer, std::size_t(got));
        if (m_output.find("ready ") != std::string::npos)
            m_announced = true;
    }

    void drainDamage() {
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            handle(event, false);
        }
    }

    void handleEvents() {
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
            handle(event, true);
        }
    }

    void handle(const XEvent& event, bool count) {
        if (event.type == CreateNotify) {
            m_damages.push_back(
                XDamageCreate(m_display, event.xcreatewindow.window, XDamageReportNonEmpty));
            m_windows.push_back(event.xcreatewindow.window);
        } else if (event.type == damageEvent + XDamageNotify) {
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            if (!m_window && windowPid(m_display, damage.drawable) == m_pid &&
                isMainWindow(m_display, damage.drawable)) {
                m_window = damage.drawable;
                m_windowDamage = damage.damage;
                m_shownAt = Clock::now();
                if (m_verbose)
                    std::fprintf(stderr, "  shown at %.0f ms\n", shownMs());
            } else if (count && m_window && damage.damage == m_windowDamage && !m_damaged) {
                m_damaged = true;
                m_damagedAt = Clock::now();
            }
        }
    }

    void checkProcess() {
        if (waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_ended = true;
            m_pid = -1;
            return;
        }
        if (m_maxKb > 0 && residentKb(m_pid, "VmRSS:") > m_maxKb)
            m_over = true;
    }

    Display* m_display;
    long m_maxKb;
    bool m_verbose;
    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_output;
    bool m_announced = false, m_ended = false, m_over = false, m_damaged = false;
    Clock::time_point m_started, m_shownAt, m_damagedAt;
    std::vector<Damage> m_damages;
    std::vector<Window> m_windows;
    Window m_window = 0;
    Damage m_windowDamage = 0;
};

Run runOnce(Display* display, const Program& program, const std::vector<std::string>& command,
            int keys, double settle, long maxKb, bool verbose) {
    Run run;
    Session session(display, command, maxKb, verbose);
    const auto deadline = Clock::now() + std::chrono::minutes(5);
    // KWrite says nothing: the keys below find when it answers.
    if (!session.waitFor([&] { return session.shown() && (program.kwrite || session.ready()); },
                         deadline)) {
        run.over = session.over();
        run.failed = !run.over;
        run.peakKb = residentKb(session.pid(), "VmHWM:");
        return run;
    }
    run.shownMs = session.shownMs();
    // Keys until one is answered and the three after it are, each within 100 ms; a program
    // that never gets there within a minute is slow to answer, timed to its first answer.
    std::optional<Clock::time_point> candidate, first;
    int quick = 0;
    const auto giveUp = Clock::now() + std::chrono::minutes(1);
    while (quick < 3) {
        if (Clock::now() > giveUp) {
            run.slow = true;
            candidate = first;
            break;
        }
        const auto pressed = session.key();
        if (!session.waitFor([&] { return session.damaged(); }, deadline)) {
            run.over = session.over();
            run.failed = !run.over;
            return run;
        }
        const double ms = msBetween(pressed, session.damagedAt());
        if (verbose)
            std::fprintf(stderr, "  key at %.0f ms answered in %.1f ms\n",
                         msBetween(session.started(), pressed), ms);
        if (!first)
            first = session.damagedAt();
        if (!candidate || ms > 100) {
            candidate = session.damagedAt();
            quick = 0;
        } else {
            ++quick;
        }
    }
    run.readyMs = msBetween(session.started(), *candidate);
    const auto settled = Clock::now() + std::chrono::milliseconds(long(settle * 1000));
    session.waitFor([&] { return Clock::now() > settled; }, settled + std::chrono::seconds(1));
    for (int i = 0; i < keys; ++i) {
        const auto pressed = session.key();
        if (session.waitFor([&] { return session.damaged(); }, pressed + std::chrono::seconds(2)))
            run.keys.push_back(msBetween(pressed, session.damagedAt()));
        else
            ++run.missed;
        std::this_thread::sleep_until(pressed + std::chrono::milliseconds(30));
    }
    run.peakKb = residentKb(session.pid(), "VmHWM:");
    return run;
}

std::string directoryOf(const char* path) {
    std::string self(path);
    char resolved[4096];
    const ssize_t n = readlink("/proc/self/exe", resolved, sizeof resolved - 1);
    if (n > 0)
        self.assign(resolved, std::size_t(n));
    return self.substr(0, self.rfind('/'));
}

} // namespace

int main(int argc, char* argv[]) {
    std::map<std::string, std::string> options{
        {"--rounds", "3"},
        {"--keys", "20"},
        {"--sizes", "10M,100M,522M,newlines24M"},
        {"--caret", "start"},
        {"--folder", "/tmp"},
        {"--settle", "0"},
        {"--view", ""},
        {"--kwrite", "/usr/bin/kwrite"},
        {"--max-rss", "4500"},
        {"--programs", "nimo,bare,scintilla,scintilla-mirror,view,kwrite"}};
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool verbose = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--verbose") {
            verbose = true;
        } else if (options.count(arg) && i + 1 < argc) {
            options[arg] = argv[++i];
        } else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    const int rounds = std::max(1, std::atoi(options["--rounds"].c_str()));
    const int keys = std::max(1, std::atoi(options["--keys"].c_str()));
    const double settle = std::max(0.0, std::atof(options["--settle"].c_str()));
    const long maxKb = std::atol(options["--max-rss"].c_str()) * 1024;
    const std::string here = directoryOf(argv[0]);

    std::vector<Program> programs;
    for (const std::string& name : split(options["--programs"], ',')) {
        std::string path;
        std::vector<std::string> extra;
        bool kwrite = false;
        if (name == "nimo")
            path = here + "/bench_window_nimo";
        else if (name == "bare")
            path = here + "/bench_window_bare";
        else if (name == "scintilla")
            path = here + "/bench_window_scintilla";
        else if (name == "scintilla-mirror")
            path = here + "/bench_window_scintilla", extra = {"--mirror"};
        else if (name == "view")
            path = options["--view"];
        else if (name == "kwrite")
            path = options["--kwrite"], kwrite = true;
        if (path.empty() || access(path.c_str(), X_OK) != 0) {
            std::fprintf(stderr, "%s: left out, no program%s%s\n", name.c_str(),
                         path.empty() ? "" : " ", path.c_str());
            continue;
        }
        std::vector<std::string> command{path};
        command.insert(command.end(), extra.begin(), extra.end());
        programs.push_back({name, command, kwrite});
    }

    Display* display = XOpenDisplay(nullptr);
    int unused = 0;
    if (!display || !XDamageQueryExtension(display, &damageEvent, &unused) ||
        !XTestQueryExtension(display, &unused, &unused, &unused, &unused)) {
        std::fprintf(stderr, "no X display with the XTest and DAMAGE extensions\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);

    std::string folder = options["--folder"] + "/nimo-open-XXXXXX";
    if (!mkdtemp(folder.data())) {
        std::fprintf(stderr, "cannot make a folder in %s\n", options["--folder"].c_str());
        return 1;
    }

    std::printf("%d rounds, %d keys each, caret at the %s; medians (key: median and 90th "
                "percentile)\n",
                rounds, keys, options["--caret"].c_str());
    std::printf("%-12s %-17s %9s %9s %9s %9s %6s %9s %8s\n", "file", "program", "open ms",
                "shown ms", "key ms", "key p90", "missed", "peak MB", "B/B");
    int status = 0;
    for (const std::string& sizeName : split(options["--sizes"], ',')) {
        const auto size = std::find_if(std::begin(sizes), std::end(sizes),
                                       [&](const Size& s) { return s.name == sizeName; });
        if (size == std::end(sizes)) {
            std::fprintf(stderr, "unknown size %s\n", sizeName.c_str());
            return 2;
        }
        const std::string file = folder + "/" + size->name + ".txt";
        if (!writeFile(file, *size)) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            return 1;
        }
        const std::uint64_t lines = size->kind == Size::Newlines  ? size->bytes
                                    : size->kind == Size::OneLine ? 1
                                                                  : size->bytes / 90;
        std::vector<std::vector<Run>> runs(programs.size());
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t k = 0; k < programs.size(); ++k) {
                const std::size_t p = round % 2 ? programs.size() - 1 - k : k;
                if (verbose)
                    std::fprintf(stderr, "%s %s round %d\n", size->name.c_str(),
                                 programs[p].name.c_str(), round);
                runs[p].push_back(runOnce(display, programs[p],
                                          commandLine(programs[p], file, options["--caret"], lines),
                                          keys, settle, maxKb, verbose));
            }
        }
        for (std::size_t p = 0; p < programs.size(); ++p) {
            std::vector<double> open, shown, keyTimes, peak;
            int missed = 0;
            bool over = false, failed = false, slow = false;
            for (const Run& run : runs[p]) {
                over |= run.over;
                failed |= run.failed;
                if (run.over || run.failed)
                    continue;
                open.push_back(run.readyMs);
                shown.push_back(run.shownMs);
                peak.push_back(double(run.peakKb) / 1024);
                keyTimes.insert(keyTimes.end(), run.keys.begin(), run.keys.end());
                missed += run.missed;
                slow |= run.slow;
            }
            if (open.empty()) {
                std::printf("%-12s %-17s %9s\n", size->name.c_str(), programs[p].name.c_str(),
                            over ? "over" : "failed");
                status |= failed;
                continue;
            }
            const double peakMb = quantile(peak, 0.5);
            std::printf("%-12s %-17s %9.0f %9.0f %9.2f %9.2f %6d %9.0f %8.2f%s\n",
                        size->name.c_str(), programs[p].name.c_str(), quantile(open, 0.5),
                        quantile(shown, 0.5), quantile(keyTimes, 0.5), quantile(keyTimes, 0.9),
                        missed, peakMb, peakMb * 1024 * 1024 / double(size->bytes),
                        slow   ? "  (slow: keys kept taking over 100 ms; open is the first answer)"
                        : over ? "  (some runs over)"
                        : failed ? "  (some runs failed)"
                                 : "");
        }
        std::fflush(stdout);
        std::remove(file.c_str());
    }
    rmdir(folder.c_str());
    XCloseDisplay(display);
    return status;
}
