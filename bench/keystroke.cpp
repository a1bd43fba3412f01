// What one typed character costs in the main window, mirror included, against the same keystroke
// in a bare QPlainTextEdit holding the same document. The two are typed into in turn, so that a
// drift in the machine's speed moves both alike.
//
//   keystroke [--count N]
//
// Prints, for typing at the end and in the middle of the document, the median and 99th
// percentile of each and their ratio.
#include "bench_options.h"
#include "bench_text.h"
#include "heap.h"
#include "main_form.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Figures {
    double median, p99;
};

Figures figures(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples[std::size_t(q * double(samples.size() - 1))]; };
    return {at(0.5), at(0.99)};
}

// The time from sending the key until the widget and every handler of its change are done;
// painting comes later, from the event loop, and is left out.
double keystroke(QWidget* widget) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QElapsedTimer timer;
    timer.start();
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
    const qint64 ns = timer.nsecsElapsed();
    // Let it paint and settle before the next key, as between a person's keystrokes.
    QApplication::processEvents();
    return double(ns) / 1e6;
}

void placeCaret(forms::TextView* view, int position) {
    view->setCaret(position);
}

void placeCaret(QPlainTextEdit* edit, int position) {
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(position);
    edit->setTextCursor(cursor);
}

} // namespace

int main(int argc, char* argv[]) {
    forms::setUpHeap(); // as app/main.cpp
    QApplication application(argc, argv);
    const int count = bench::option(QApplication::arguments(), QStringLiteral("--count"), 2000);

    const QString text = bench::document();

    MainForm& form = forms::instance<MainForm>();
    form.Text1->setText(text);
    form.show();

    QPlainTextEdit bare;
    bench::shapeLike(bare, *form.Text1);
    bare.setPlainText(text);
    bare.show();

    if (!QTest::qWaitForWindowExposed(&form) || !QTest::qWaitForWindowExposed(&bare)) {
        std::fprintf(stderr, "the windows were not shown\n");
        return 1;
    }

    std::printf("platform %s, document %lld characters in %lld lines, %d keystrokes each\n",
                qPrintable(QApplication::platformName()), qlonglong(text.size()),
                qlonglong(bench::documentLines), count);
    std::printf("%-7s %-6s %10s %10s\n", "where", "editor", "median ms", "p99 ms");

    struct Place {
        const char* name;
        int position;
    };
    const Place places[] = {
        {"start", 0}, {"end", int(text.size())}, {"middle", int(text.size() / 2)}};
    for (const Place& place : places) {
        placeCaret(form.Text1, place.position);
        placeCaret(&bare, place.position);
        for (int i = 0; i < 50; ++i) { // warm up caches and the layout around the caret
            keystroke(form.Text1);
            keystroke(&bare);
        }
        std::vector<double> nimo, plain;
        nimo.reserve(std::size_t(count));
        plain.reserve(std::size_t(count));
        for (int i = 0; i < count; ++i) {
            // Alternate who goes first, so that neither always follows the other's paint.
            if (i % 2) {
                nimo.push_back(keystroke(form.Text1));
                plain.push_back(keystroke(&bare));
            } else {
                plain.push_back(keystroke(&bare));
                nimo.push_back(keystroke(form.Text1));
            }
        }
        const Figures a = figures(nimo), b = figures(plain);
        std::printf("%-7s %-6s %10.4f %10.4f\n", place.name, "NiMo", a.median, a.p99);
        std::printf("%-7s %-6s %10.4f %10.4f\n", place.name, "bare", b.median, b.p99);
        std::printf("%-7s %-6s %10.3f %10.3f\n", place.name, "ratio", a.median / b.median,
                    a.p99 / b.p99);
    }

    // The figures are worth nothing if the mirror fell behind.
    if (bench::bufferText(form) != form.Text1->text()) {
        std::fprintf(stderr, "the document buffer differs from the text area\n");
        return 1;
    }
    return 0;
}
