// The text view (app/text_view.h) in a window shaped like the main window's text area, for the
// window benchmarks beside window_bare: with no options it ends once first painted; with
// --open FILE it then reads FILE (UTF-8) into the view and ends once the view is painted with it;
// --stay keeps it running and prints "ready WINDOW_ID CHARACTERS" once the text is shown;
// --caret start|middle|end puts the caret there (the options of first_paint.h, which drives a
// QPlainTextEdit). On stderr: the milliseconds from the first paint to the read text, and to its
// paint. With --measure it then times, from inside, steps each followed by a repaint of the view
// and prints their medians: a typed key at the caret, Page Down, Ctrl+End, a step of the scroll
// bar, and Select All, Delete, Undo, then Delete and Undo of all but the first character.
#include "first_paint.h"
#include "text_store.h"
#include "text_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The median milliseconds of `rounds` of `step`, each painted before the next.
template <class Step> double timed(forms::TextView& view, int rounds, Step step) {
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        step(i);
        view.viewport()->repaint();
        times.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void measure(forms::TextView& view) {
    const auto key = [&view](int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                             const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, code, modifiers, text);
        QApplication::sendEvent(&view, &press);
    };
    const auto report = [&view](const char* name, int rounds, const auto& step) {
        std::printf("%-24s %10.3f\n", name, timed(view, rounds, step));
        std::fflush(stdout);
    };
    std::printf("%-24s %10s\n", "step", "median ms");
    report("key at the caret", 50, [&](int) { key(Qt::Key_X, {}, QStringLiteral("x")); });
    report("Page Down", 50, [&](int) { key(Qt::Key_PageDown); });
    report("Ctrl+End", 5,
           [&](int i) { key(i % 2 ? Qt::Key_Home : Qt::Key_End, Qt::ControlModifier); });
    QScrollBar* bar = view.verticalScrollBar();
    report("scroll bar step", 50,
           [&](int i) { bar->setValue(int(qint64(bar->maximum()) * (i % 10) / 10)); });
    report("key after Ctrl+End", 20, [&](int i) {
        if (i == 0)
            key(Qt::Key_End, Qt::ControlModifier);
        key(Qt::Key_X, {}, QStringLiteral("x"));
    });
    report("Select All", 1, [&](int) { key(Qt::Key_A, Qt::ControlModifier); });
    report("Delete", 1, [&](int) { key(Qt::Key_Delete); });
    report("Undo", 1, [&](int) { key(Qt::Key_Z, Qt::ControlModifier); });
    // A deletion of nearly everything, whose text the undo record must keep.
    key(Qt::Key_Home, Qt::ControlModifier);
    key(Qt::Key_Right);
    key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
    report("Delete all but one", 1, [&](int) { key(Qt::Key_Delete); });
    report("Undo of that", 1, [&](int) { key(Qt::Key_Z, Qt::ControlModifier); });
}

forms::TextView::Position caretAt(const forms::TextView& view, const QString& where) {
    const forms::TextView::Position end = view.length();
    return where == QLatin1StringView("end")      ? end
           : where == QLatin1StringView("middle") ? end / 2
                                                  : 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("view"));
    const QStringList arguments = QApplication::arguments();

    forms::TextView view;
    view.setWindowTitle(QStringLiteral("view"));
    view.setFixedSize(385, 208); // the main window's text area
    view.setFrameShape(QFrame::NoFrame);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Text, QColor(128, 128, 128));
    palette.setColor(QPalette::Base, Qt::white);
    view.setPalette(palette);

    QElapsedTimer clock;
    qint64 read = 0;
    const qsizetype caretOption = arguments.indexOf(QStringLiteral("--caret"));
    const QString caret = caretOption > 0 ? arguments.value(caretOption + 1) : QString();
    bench::WindowScript script(
        [&view] { return &view; },
        [&](const QString& file) {
            clock.start();
            std::optional<forms::TextStore> store = forms::loadUtf8File(file.toStdString());
            if (!store) {
                std::fprintf(stderr, "cannot read %s\n", qPrintable(file));
                QCoreApplication::exit(1);
                return &view;
            }
            read = clock.nsecsElapsed();
            view.setStore(std::move(*store));
            // Before the paint that shows the text, which then shows the caret's part of it.
            view.setCaret(caretAt(view, caret));
            view.viewport()->update();
            return &view;
        },
        [&view](QAbstractScrollArea*, const QString& where) {
            view.setCaret(caretAt(view, where));
            return int(view.length());
        },
        [&] {
            std::fprintf(stderr, "read %.1f ms, shown %.1f ms\n", double(read) / 1e6,
                         double(clock.nsecsElapsed()) / 1e6);
            if (arguments.contains(QStringLiteral("--measure")))
                measure(view);
        });
    view.show();
    view.setFocus();
    return QApplication::exec();
}
