// What a benchmark window program does once its window is first painted. With no options it
// quits, so that timing the whole process measures its start-up. Options:
//
//   --open FILE           after the first paint, opens FILE (as the program's own File > Open
//                         does), and quits once the text area has been painted with it
//   --stay                instead of quitting, keeps running; with --open, prints
//                         "ready WINDOW_ID CHARACTERS" on stdout once the document is shown
//   --caret start|middle|end   where the caret goes after --open (default: the start)
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>

namespace bench {

// Puts the caret of a text area at the start, "middle" or "end" of its text; gives the text's
// length.
using PlaceCaret = std::function<int(QAbstractScrollArea* textArea, const QString& where)>;

inline int placePlainTextCaret(QAbstractScrollArea* textArea, const QString& where) {
    auto* edit = static_cast<QPlainTextEdit*>(textArea);
    QTextCursor cursor = edit->textCursor();
    const int end = edit->document()->characterCount() - 1;
    cursor.setPosition(where == QLatin1StringView("end")      ? end
                       : where == QLatin1StringView("middle") ? end / 2
                                                              : 0);
    edit->setTextCursor(cursor);
    return end;
}

class WindowScript : public QObject {
public:
    // `window` gives the program's window once it exists (nullptr before); `open` puts the
    // file's text in the text area it returns, whose next paint is waited for (an update, then:
    // a repaint inside `open` goes unseen); `shown` runs once that paint is done, before the
    // program quits or says it is ready.
    WindowScript(std::function<QWidget*()> window,
                 std::function<QAbstractScrollArea*(const QString& file)> open,
                 PlaceCaret placeCaret = placePlainTextCaret, std::function<void()> shown = {})
        : QObject(QCoreApplication::instance())
        , m_window(std::move(window))
        , m_open(std::move(open))
        , m_placeCaret(std::move(placeCaret))
        , m_shown(std::move(shown)) {
        const QStringList arguments = QCoreApplication::arguments();
        const auto value = [&](const QString& option) {
            const qsizetype i = arguments.indexOf(option);
            return i > 0 && i + 1 < arguments.size() ? arguments[i + 1] : QString();
        };
        m_file = value(QStringLiteral("--open"));
        m_caret = value(QStringLiteral("--caret"));
        m_stay = arguments.contains(QStringLiteral("--stay"));
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || m_stage == Stage::Done)
            return false;
        QWidget* window = m_window();
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!window || !widget || widget->window() != window)
            return false;
        if (m_stage == Stage::Opening) {
            if (m_textArea && widget == m_textArea->viewport()) {
                m_stage = Stage::Done;
                QTimer::singleShot(0, this, [this, window] { opened(window); });
            }
            return false;
        }
        // The first paint. Queued, so that the children's painting and the flush finish first.
        if (m_file.isEmpty()) {
            m_stage = Stage::Done;
            if (!m_stay)
                QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
        } else {
            m_stage = Stage::Opening;
            QTimer::singleShot(0, this, [this] { m_textArea = m_open(m_file); });
        }
        return false;
    }

private:
    enum class Stage { Shown, Opening, Done };

    void opened(QWidget* window) {
        if (m_shown)
            m_shown();
        if (!m_stay) {
            QCoreApplication::quit();
            return;
        }
        const int end = m_placeCaret(m_textArea, m_caret);
        std::printf("ready %llu %d\n", static_cast<unsigned long long>(window->winId()), end);
        std::fflush(stdout);
    }

    std::function<QWidget*()> m_window;
    std::function<QAbstractScrollArea*(const QString&)> m_open;
    PlaceCaret m_placeCaret;
    std::function<void()> m_shown;
    QString m_file, m_caret;
    bool m_stay = false;
    Stage m_stage = Stage::Shown;
    QAbstractScrollArea* m_textArea = nullptr;
};

} // namespace bench
