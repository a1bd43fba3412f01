// Opening and typing in one line without a space, 400,000 and 1,000,000 characters long, in the
// main window against a bare QPlainTextEdit that breaks its lines anywhere (the cheapest layout
// Qt has for such a line). The two sides take turns, so that a drift in the machine's speed
// moves both alike.
//
//   long_line [--keys N] [--folder DIR] [--bare-at-word-boundaries] [--no-bare] [LENGTH...]
//
// LENGTH: the lines to try, in characters; 400,000 and 1,000,000 unless given. With
// --bare-at-word-boundaries the bare side keeps Qt's default, breaking at word boundaries and a
// longer word anywhere: the layout whose time grows with the square of the line. --no-bare
// leaves the bare side out, for lines it would take minutes over.
// Open is timed from the file dialog's return until the text area shows the line, laid out and
// painted, and the buffer mirrors it; the bare side is given the same text with setPlainText().
// A keystroke is timed from sending the key until it is laid out and painted, N keys (5 by
// default) at the end of the line and N at its start. Medians. Then the longest stall of the
// event loop while each side sits idle with the focus: what a blink of the caret costs.
#include "bench_options.h"
#include "bench_text.h"
#include "heap.h"
#include "main_form.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

template <class F> double timedMs(F&& work) {
    QElapsedTimer timer;
    timer.start();
    work();
    QApplication::processEvents(); // laid out and painted
    return double(timer.nsecsElapsed()) / 1e6;
}

double keystroke(QWidget* edit) {
    return timedMs([&] {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
        QApplication::sendEvent(edit, &press);
        QApplication::sendEvent(edit, &release);
    });
}

// The longest time the event loop was kept from a timer due every 5 ms while `edit` sat idle
// with the focus for `ms`: the cost of a caret blink (every half second), and of anything else
// the box does unasked.
double longestStallMs(QWidget* edit, int ms) {
    edit->window()->activateWindow();
    edit->setFocus();
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed(), longest = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(5);
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return double(longest) / 1e6;
}

// Letters without a space or any other break opportunity.
QString longLine(qsizetype length) {
    QString line(length, u'a');
    for (qsizetype i = 0; i < length; ++i)
        line[i] = QChar(char16_t(u'a' + i % 26));
    return line;
}

} // namespace

int main(int argc, char* argv[]) {
    forms::setUpHeap(); // as app/main.cpp
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const int keys = bench::option(arguments, QStringLiteral("--keys"), 5);
    const bool withBare = !arguments.contains(QStringLiteral("--no-bare"));
    const QTemporaryDir folder = bench::temporaryFolder(arguments);
    if (!folder.isValid())
        return 1;

    MainForm& form = forms::instance<MainForm>();
    QString document;
    form.CommonDialog1.setChooser([&](const forms::FileDialogRequest&) { return document; });
    form.show();
    QPlainTextEdit bare;
    bench::shapeLike(bare, *form.Text1);
    if (!arguments.contains(QStringLiteral("--bare-at-word-boundaries")))
        bare.setWordWrapMode(QTextOption::WrapAnywhere);
    bare.show();
    if (!QTest::qWaitForWindowExposed(&form) || !QTest::qWaitForWindowExposed(&bare)) {
        std::fprintf(stderr, "the windows were not shown\n");
        return 1;
    }

    std::printf("platform %s, %d keys at each place\n", qPrintable(QApplication::platformName()),
                keys);
    std::printf("%-10s %-6s %12s %14s %16s %14s\n", "characters", "side", "open ms",
                "key at end ms", "key at start ms", "idle stall ms");
    QList<qsizetype> lengths;
    for (const QString& operand :
         bench::operands(arguments, {QStringLiteral("--keys"), QStringLiteral("--folder")}))
        if (const qsizetype length = operand.toLongLong(); length > 0)
            lengths << length;
    if (lengths.isEmpty())
        lengths = {400'000, 1'000'000};
    for (const qsizetype length : lengths) {
        const QString text = longLine(length);
        document = folder.filePath(QStringLiteral("line-%1.txt").arg(length));
        QFile file(document);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toLatin1()) != length) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(document));
            return 1;
        }
        file.close();

        const double nimoOpen = timedMs([&] { form.mnuFileOpen->trigger(); });
        const double bareOpen = withBare ? timedMs([&] { bare.setPlainText(text); }) : 0;
        if (form.Text1->text() != text || bench::bufferText(form) != text) {
            std::fprintf(stderr, "Open did not show and mirror the whole line\n");
            return 1;
        }

        std::vector<double> nimoEnd, bareEnd, nimoStart, bareStart;
        form.Text1->setCaret(form.Text1->length());
        bare.moveCursor(QTextCursor::End);
        for (int i = 0; i < keys; ++i) {
            nimoEnd.push_back(keystroke(form.Text1));
            if (withBare)
                bareEnd.push_back(keystroke(&bare));
        }
        form.Text1->setCaret(0);
        bare.moveCursor(QTextCursor::Start);
        for (int i = 0; i < keys; ++i) {
            nimoStart.push_back(keystroke(form.Text1));
            if (withBare)
                bareStart.push_back(keystroke(&bare));
        }
        if (bench::bufferText(form) != form.Text1->text()) {
            std::fprintf(stderr, "the buffer does not mirror the typed line\n");
            return 1;
        }
        const double nimoStall = longestStallMs(form.Text1, 1600);
        const double bareStall = withBare ? longestStallMs(&bare, 1600) : 0;
        std::printf("%-10lld %-6s %12.1f %14.1f %16.1f %14.1f\n", qlonglong(length), "NiMo",
                    nimoOpen, median(nimoEnd), median(nimoStart), nimoStall);
        if (withBare)
            std::printf("%-10lld %-6s %12.1f %14.1f %16.1f %14.1f\n", qlonglong(length), "bare",
                        bareOpen, median(bareEnd), median(bareStart), bareStall);
    }
    return 0;
}
