// What a person typing feels: the time from a key press on the X display until the window's
// repaint reaches the X server, and the processor time the program spends per key, for NiMo
// against a bare QPlainTextEdit holding the same document, at its start, middle and end.
//
//   keystroke_paint [--rounds N] [--keys K] [--gap MS] [--places start,middle,end] [--cpu C]
//                   [--text FILE] [--view]
//
// Each place starts two programs: bench_window_nimo (app/main.cpp, the document opened through
// File > Open) and bench_window_bare (setPlainText() of the same text), the caret put there. Keys
// go in through XTest to the focused window, K to one program, then K to the other, N rounds,
// the two taking turns at going first; a key is "painted" at the first XDamage report on its
// window after the press. The processor time is the whole process's (every thread), read from
// /proc around each round of K keys. Prints medians and 90th percentiles and the ratios: of the
// medians over all keys, and the median of the rounds' own ratios (each round of one program set
// against the other's round next to it in time, which a machine whose load changes during the run
// moves less), with the quartiles of those. --cpu C runs both programs on processor C alone, so
// that both meet the same neighbours there.
// Needs the display in DISPLAY (scripts/with-display.sh gives one).
#include "bench_options.h"
#include "bench_text.h"
#include "document.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <poll.h>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double quantile(std::vector<double> samples, double q) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::size_t(std::lround(q * double(samples.size() - 1)))];
}

// The processor time of every thread of process `pid` so far, in milliseconds.
double processCpuMs(qint64 pid) {
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (file.open(QIODevice::ReadOnly))
            total += file.readAll().split(' ').value(0).toDouble() / 1e6;
    }
    return total;
}

// One benchmark window program, started and holding the document with its caret in place.
struct Program {
    QProcess process;
    ::Window id = 0;
    Damage damage = 0;
    std::vector<double> paint;      // ms from press to first damage, one per key
    std::vector<double> roundPaint; // the median of `paint` within each round
    std::vector<double> cpu;        // ms of processor time per key, one per round
    int missed = 0;                 // keys with no repaint within the deadline
};

bool start(Program& window, const QString& program, const QString& file, const char* caret,
           qsizetype characters, int cpu) {
    window.process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (cpu >= 0) {
        window.process.setChildProcessModifier([cpu] {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            sched_setaffinity(0, sizeof set, &set); // the threads it starts inherit it
        });
    }
    window.process.start(program, {QStringLiteral("--open"), file, QStringLiteral("--stay"),
                                   QStringLiteral("--caret"), QString::fromLatin1(caret)});
    if (!window.process.waitForStarted(10000))
        return false;
    const auto deadline = Clock::now() + std::chrono::minutes(3);
    while (Clock::now() < deadline) {
        if (window.process.canReadLine() || window.process.waitForReadyRead(1000)) {
            const QByteArray line = window.process.readLine().trimmed();
            if (const QList<QByteArray> words = line.split(' ');
                words.size() == 3 && words[0] == "ready") {
                window.id = ::Window(words[1].toULongLong());
                const bool holdsAll = characters < 0 || words[2].toLongLong() == characters;
                if (!holdsAll)
                    std::fprintf(stderr, "%s holds %s characters, not %lld\n", qPrintable(program),
                                 words[2].constData(), qlonglong(characters));
                return window.id != 0 && holdsAll;
            }
        }
        if (window.process.state() != QProcess::Running)
            return false;
    }
    return false;
}

void stop(Program& window) {
    window.process.terminate();
    if (!window.process.waitForFinished(10000))
        window.process.kill();
    window.process.waitForFinished(10000);
}

class XDisplay {
public:
    XDisplay()
        : m_display(XOpenDisplay(nullptr)) {}
    ~XDisplay() {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool open() const {
        int major = 0, minor = 0, unused = 0;
        return m_display && XTestQueryExtension(m_display, &unused, &unused, &major, &minor) &&
               XDamageQueryExtension(m_display, &m_damageEvent, &unused);
    }
    ::Display* get() const { return m_display; }

    // Waits for a damage report on `window` until `deadline`; true when one came.
    bool waitForDamage(const Program& window, Clock::time_point deadline) {
        for (;;) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == m_damageEvent + XDamageNotify &&
                    reinterpret_cast<XDamageNotifyEvent&>(event).damage == window.damage)
                    return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
            ::poll(&fd, 1, int(left.count()) + 1);
        }
    }

    // Forgets every report so far, so that the next one follows what happens next.
    void clearDamage(const Program& window) {
        XSync(m_display, False);
        XDamageSubtract(m_display, window.damage, None, None);
        XSync(m_display, False);
        while (XPending(m_display)) {
            XEvent event;
            XNextEvent(m_display, &event);
        }
    }

    void focus(const Program& window) {
        XRaiseWindow(m_display, window.id);
        XSetInputFocus(m_display, window.id, RevertToParent, CurrentTime);
        XSync(m_display, False);
    }

private:
    ::Display* m_display;
    mutable int m_damageEvent = 0;
};

void pause(double ms) {
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

// K keys into `window`, `gap` ms apart as a quick typist's; the damage of each is timed.
void typeRound(XDisplay& display, Program& window, int keys, double gap) {
    const KeyCode key = XKeysymToKeycode(display.get(), XK_x);
    display.focus(window);
    pause(300); // the focus change repaints the caret and the frame: let that pass
    display.clearDamage(window);
    const double cpu = processCpuMs(window.process.processId());
    std::vector<double> paint;
    for (int i = 0; i < keys; ++i) {
        display.clearDamage(window);
        const auto pressed = Clock::now();
        XTestFakeKeyEvent(display.get(), key, True, CurrentTime);
        XFlush(display.get());
        if (display.waitForDamage(window, pressed + std::chrono::seconds(2)))
            paint.push_back(msSince(pressed));
        else
            ++window.missed;
        XTestFakeKeyEvent(display.get(), key, False, CurrentTime);
        XFlush(display.get());
        pause(std::max(0.0, gap - msSince(pressed)));
    }
    pause(100); // the last key's late work counts too
    window.cpu.push_back((processCpuMs(window.process.processId()) - cpu) / keys);
    window.roundPaint.push_back(quantile(paint, 0.5));
    window.paint.insert(window.paint.end(), paint.begin(), paint.end());
}

// The ratio of each round of `a` to the round of `b` next to it.
std::vector<double> roundRatios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (b[i] > 0)
            ratios.push_back(a[i] / b[i]);
    }
    return ratios;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const int rounds = bench::option(arguments, QStringLiteral("--rounds"), 10);
    const int keys = bench::option(arguments, QStringLiteral("--keys"), 12);
    const double gap = bench::option(arguments, QStringLiteral("--gap"), 15);
    const std::optional<QString> cpuGiven = bench::option(arguments, QStringLiteral("--cpu"));
    const int cpu = cpuGiven ? std::max(0, cpuGiven->toInt()) : -1;
    const QStringList places = bench::option(arguments, QStringLiteral("--places"))
                                   .value_or(QStringLiteral("start,middle,end"))
                                   .split(u',');

    XDisplay display;
    if (!display.open()) {
        std::fprintf(stderr, "no X display with the XTest and DAMAGE extensions\n");
        return 1;
    }

    // The same text for both: NiMo reads it as the RTF it writes, the bare editor as UTF-8.
    QTemporaryDir folder;
    const QString text = bench::document();
    const QString rtf = folder.filePath(QStringLiteral("document.txt"));
    const QString plain = folder.filePath(QStringLiteral("plain.txt"));
    {
        richtext::Document writer;
        writer.setText(std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                                      std::size_t(text.size())));
        QFile out(plain);
        if (writer.saveFile(QFile::encodeName(rtf).toStdString()) ||
            !out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0) {
            std::fprintf(stderr, "cannot write the document into %s\n", qPrintable(folder.path()));
            return 1;
        }
    }
    // --text FILE: that UTF-8 file for both instead (any count of characters); --view: the text
    // view of app/text_view.h in place of NiMo, given the plain text.
    const std::optional<QString> textFile = bench::option(arguments, QStringLiteral("--text"));
    const bool view = arguments.contains(QStringLiteral("--view"));
    const QString nimoFile = textFile ? *textFile : view ? plain : rtf;
    const QString bareFile = textFile ? *textFile : plain;
    const qsizetype characters = textFile ? -1 : text.size();
    const QString here = QFileInfo(QCoreApplication::applicationFilePath()).path();
    const QString nimoProgram =
        here + (view ? QStringLiteral("/bench_window_view") : QStringLiteral("/bench_window_nimo"));
    const QString bareProgram = here + QStringLiteral("/bench_window_bare");

    std::printf("document %lld characters in %lld lines; %d rounds of %d keys each, %g ms apart\n",
                qlonglong(text.size()), qlonglong(bench::documentLines), rounds, keys, gap);
    if (cpu >= 0)
        std::printf("both programs on processor %d\n", cpu);
    std::printf("\"ratio\": of the medians over all keys; \"rounds\": the median of the rounds' "
                "ratios, and their quartiles\n");
    std::printf("%-7s %-6s %12s %12s %12s %7s\n", "where", "editor", "paint med ms", "paint p90 ms",
                "cpu/key ms", "missed");
    int status = 0;
    for (const QString& placeName : places) {
        const QByteArray placeBytes = placeName.toLatin1();
        const char* const place = placeBytes.constData();
        Program nimo, bare;
        if (!start(nimo, nimoProgram, nimoFile, place, characters, cpu) ||
            !start(bare, bareProgram, bareFile, place, characters, cpu)) {
            std::fprintf(stderr, "a window program did not come up\n");
            return 1;
        }
        for (Program* window : {&nimo, &bare})
            window->damage = XDamageCreate(display.get(), window->id, XDamageReportNonEmpty);
        for (int round = 0; round < rounds; ++round) {
            Program& first = round % 2 ? bare : nimo;
            Program& second = round % 2 ? nimo : bare;
            typeRound(display, first, keys, gap);
            typeRound(display, second, keys, gap);
        }
        const double paintRatio = quantile(nimo.paint, 0.5) / quantile(bare.paint, 0.5);
        const double cpuRatio = quantile(nimo.cpu, 0.5) / quantile(bare.cpu, 0.5);
        for (const auto& [name, window] :
             {std::pair{view ? "view" : "NiMo", &nimo}, std::pair{"bare", &bare}})
            std::printf("%-7s %-6s %12.3f %12.3f %12.3f %7d\n", place, name,
                        quantile(window->paint, 0.5), quantile(window->paint, 0.9),
                        quantile(window->cpu, 0.5), window->missed);
        std::printf("%-7s %-6s %12.3f %12s %12.3f\n", place, "ratio", paintRatio, "", cpuRatio);
        const std::vector<double> paintRounds = roundRatios(nimo.roundPaint, bare.roundPaint);
        const std::vector<double> cpuRounds = roundRatios(nimo.cpu, bare.cpu);
        std::printf("%-7s %-6s %12.3f %5.2f-%-6.2f %12.3f %5.2f-%.2f\n", place, "rounds",
                    quantile(paintRounds, 0.5), quantile(paintRounds, 0.25),
                    quantile(paintRounds, 0.75), quantile(cpuRounds, 0.5),
                    quantile(cpuRounds, 0.25), quantile(cpuRounds, 0.75));
        std::fflush(stdout);
        if (nimo.missed || bare.missed)
            status = 1;
        stop(nimo);
        stop(bare);
    }
    return status;
}
