// The text view (app/text_view.h) in a window shaped like the main window's text area, for the
// window benchmarks beside window_bare: with no options it ends once first painted; with
// --open FILE it then reads FILE (UTF-8) into the view and ends once the view is painted with it;
// --stay keeps it running and prints "ready WINDOW_ID CHARACTERS" once the text is shown;
// --caret start|middle|end puts the caret there (the options of first_paint.h, which drives a
// QPlainTextEdit). On stderr: the milliseconds from the first paint to the read text, and to its
// paint. With --measure it then times, from inside, steps each followed by a repaint of the view
// and prints their medians: a typed key at the caret, Page Down, Ctrl+End, a step of the scroll
// bar, and Select All, Delete, Undo, then Delete and Undo of all but the first character.
#include "text_store.h"
#include "text_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

class Script : public QObject {
public:
    explicit Script(forms::TextView& view)
        : m_view(view) {
        const QStringList arguments = QCoreApplication::arguments();
        const auto value = [&](const QString& option) {
            const qsizetype i = arguments.indexOf(option);
            return i > 0 && i + 1 < arguments.size() ? arguments[i + 1] : QString();
        };
        m_file = value(QStringLiteral("--open"));
        m_caret = value(QStringLiteral("--caret"));
        m_stay = arguments.contains(QStringLiteral("--stay"));
        view.viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint || m_stage == Stage::Done)
            return false;
        if (m_stage == Stage::Loading)
            return false;
        if (m_stage == Stage::Opening) {
            m_stage = Stage::Done;
            // Queued, so that the paint and the flush to the screen finish first.
            QTimer::singleShot(0, this, [this] { opened(); });
        } else if (m_file.isEmpty()) {
            m_stage = Stage::Done;
            if (!m_stay)
                QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        } else {
            m_stage = Stage::Loading;
            QTimer::singleShot(0, this, [this] { open(); });
        }
        return false;
    }

private:
    enum class Stage { Shown, Loading, Opening, Done };

    void open() {
        m_clock.start();
        std::optional<forms::TextStore> store = forms::loadUtf8File(m_file.toStdString());
        if (!store) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(m_file));
            QCoreApplication::exit(1);
            return;
        }
        m_read = m_clock.nsecsElapsed();
        m_view.setStore(std::move(*store));
        const forms::TextView::Position end = m_view.length();
        if (m_caret == QLatin1StringView("end"))
            m_view.setCaret(end);
        else if (m_caret == QLatin1StringView("middle"))
            m_view.setCaret(end / 2);
        m_stage = Stage::Opening;
        m_view.viewport()->repaint();
    }

    void opened() {
        std::fprintf(stderr, "read %.1f ms, shown %.1f ms\n", double(m_read) / 1e6,
                     double(m_clock.nsecsElapsed()) / 1e6);
        if (QCoreApplication::arguments().contains(QStringLiteral("--measure")))
            measure();
        if (!m_stay) {
            QCoreApplication::quit();
            return;
        }
        std::printf("ready %llu %lld\n", static_cast<unsigned long long>(m_view.winId()),
                    static_cast<long long>(m_view.length()));
        std::fflush(stdout);
    }

    // The median milliseconds of `rounds` of `step`, each painted before the next.
    template <class Step> double timed(int rounds, Step step) {
        std::vector<double> times;
        for (int i = 0; i < rounds; ++i) {
            QElapsedTimer clock;
            clock.start();
            step(i);
            m_view.viewport()->repaint();
            times.push_back(double(clock.nsecsElapsed()) / 1e6);
        }
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(&m_view, &press);
    }

    void measure() {
        std::printf("%-24s %10s\n", "step", "median ms");
        const auto report = [](const char* name, double ms) {
            std::printf("%-24s %10.3f\n", name, ms);
            std::fflush(stdout);
        };
        report("key at the caret",
               timed(50, [&](int) { key(Qt::Key_X, {}, QStringLiteral("x")); }));
        report("Page Down", timed(50, [&](int) { key(Qt::Key_PageDown); }));
        report("Ctrl+End", timed(5, [&](int i) {
                   key(i % 2 ? Qt::Key_Home : Qt::Key_End, Qt::ControlModifier);
               }));
        QScrollBar* bar = m_view.verticalScrollBar();
        report("scroll bar step", timed(50, [&](int i) {
                   bar->setValue(int(qint64(bar->maximum()) * (i % 10) / 10));
               }));
        report("key after Ctrl+End", timed(20, [&](int i) {
                   if (i == 0)
                       key(Qt::Key_End, Qt::ControlModifier);
                   key(Qt::Key_X, {}, QStringLiteral("x"));
               }));
        report("Select All", timed(1, [&](int) { key(Qt::Key_A, Qt::ControlModifier); }));
        report("Delete", timed(1, [&](int) { key(Qt::Key_Delete); }));
        report("Undo", timed(1, [&](int) { key(Qt::Key_Z, Qt::ControlModifier); }));
        // A deletion of nearly everything, whose text the undo record must keep.
        key(Qt::Key_Home, Qt::ControlModifier);
        key(Qt::Key_Right);
        key(Qt::Key_End, Qt::ControlModifier | Qt::ShiftModifier);
        report("Delete all but one", timed(1, [&](int) { key(Qt::Key_Delete); }));
        report("Undo of that", timed(1, [&](int) { key(Qt::Key_Z, Qt::ControlModifier); }));
    }

    forms::TextView& m_view;
    QString m_file, m_caret;
    bool m_stay = false;
    Stage m_stage = Stage::Shown;
    QElapsedTimer m_clock;
    qint64 m_read = 0;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("view"));

    forms::TextView view;
    view.setWindowTitle(QStringLiteral("view"));
    view.setFixedSize(385, 208); // the main window's text area
    view.setFrameShape(QFrame::NoFrame);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Text, QColor(128, 128, 128));
    palette.setColor(QPalette::Base, Qt::white);
    view.setPalette(palette);
    Script script(view);
    view.show();
    view.setFocus();
    return QApplication::exec();
}
