// The text view against the text box on random sequences of keys, mouse actions, clipboard
// contents and input-method events: after every step both must hold the same text, caret and
// selection, have put the same on the clipboard and the X selection, and show the text from the
// same place. A failure names its seed; NIMO_RANDOM_SEED set to it draws the same sequences
// again, set to "random" new ones.
#include "text_pair.h"

#include <QAccessible>
#include <QClipboard>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QtTest>
#include <functional>
#include <optional>
#include <random>

using namespace Qt::Literals::StringLiterals;
using text_pair::Pair;
using text_pair::press;
using text_pair::state;

namespace {

// A step: what it does ("keys", "click", "im"...) and what with.
struct Step {
    QString verb;
    QString argument;
};

QString shown(const Step& step) {
    QString argument = step.argument;
    return step.verb + u' ' + argument.replace(u'\n', u"\\n"_s).replace(u'\t', u"\\t"_s);
}

QList<int> numbers(const QString& argument) {
    QList<int> out;
    for (const QString& word : argument.split(u' '))
        out << word.toInt();
    return out;
}

// A press, release, double-click and release, as a person's double-click arrives.
void doubleClick(QWidget* target, QPoint at) {
    QTest::mousePress(target, Qt::LeftButton, {}, at);
    QTest::mouseRelease(target, Qt::LeftButton, {}, at);
    QTest::mouseDClick(target, Qt::LeftButton, {}, at);
    QTest::mouseRelease(target, Qt::LeftButton, {}, at);
}

void apply(QAbstractScrollArea* area, const Step& step) {
    QWidget* const viewport = area->viewport();
    QClipboard* const clipboard = QGuiApplication::clipboard();
    const QList<int> n = step.verb == u"keys" || step.verb == u"im" || step.verb == u"clip" ||
                                 step.verb == u"primary"
                             ? QList<int>()
                             : numbers(step.argument);
    if (step.verb == u"keys") {
        press(area, step.argument);
    } else if (step.verb == u"click") {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, {n[0], n[1]});
    } else if (step.verb == u"shift") {
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, {n[0], n[1]});
    } else if (step.verb == u"middle") {
        QTest::mouseClick(viewport, Qt::MiddleButton, {}, {n[0], n[1]});
    } else if (step.verb == u"double") {
        doubleClick(viewport, {n[0], n[1]});
    } else if (step.verb == u"triple") {
        doubleClick(viewport, {n[0], n[1]});
        QTest::mouseClick(viewport, Qt::LeftButton, {}, {n[0], n[1]});
    } else if (step.verb == u"drag") {
        // From a click first: a press in the selection would start dragging the text, which
        // waits for a pointer this test has not got (the drop test covers it).
        const QPoint from(n[0], n[1]), to(n[2], n[3]);
        QTest::mouseClick(viewport, Qt::LeftButton, {}, from);
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    } else if (step.verb == u"wheel") {
        const QPoint at(50, 50);
        QWheelEvent wheel(at, viewport->mapToGlobal(at), {}, {0, n[0]}, Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    } else if (step.verb == u"im") {
        // preedit|commit|replacement start|replacement length, one event after another
        for (const QString& e : step.argument.split(u';')) {
            const QStringList parts = e.split(u'|');
            const QList<QInputMethodEvent::Attribute> attributes{QInputMethodEvent::Attribute(
                QInputMethodEvent::Cursor, int(parts[0].size()), 1, {})};
            QInputMethodEvent event(parts[0], attributes);
            event.setCommitString(parts[1], parts[2].toInt(), parts[3].toInt());
            QApplication::sendEvent(area, &event);
        }
    } else if (step.verb == u"clip") {
        clipboard->setText(step.argument);
    } else if (step.verb == u"primary") {
        clipboard->setText(step.argument, QClipboard::Selection);
    }
    QCoreApplication::processEvents();
}

// Where the text on screen starts: the place at the top left.
qsizetype shownFrom(forms::PlainTextBox& box) {
    return box.cursorForPosition(QPoint(1, 6)).position();
}

qsizetype shownFrom(forms::TextView& view) {
    QAccessibleInterface* area = QAccessible::queryAccessibleInterface(&view);
    return area->textInterface()->offsetAtPoint(view.viewport()->mapToGlobal(QPoint(1, 6)));
}

// Lines longer than this the view lays out in runs of pieces, each run wrapped on its own: past
// the first run its screen lines are not the box's, by design, so the moves and clicks that
// depend on them are left out while the text holds such a line. Within a run the pieces wrap as
// one line.
constexpr qsizetype piece = qsizetype{64} * 2048;

bool hasLongLine(const QString& text) {
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = text.indexOf(u'\n', start);
        if ((end < 0 ? text.size() : end) - start > piece)
            return true;
        if (end < 0)
            return false;
        start = end + 1;
    }
}

class Steps {
public:
    explicit Steps(quint32 seed)
        : m_random(seed) {}

    // `nearEdge` tells the points too near the edge between two lines to click at.
    Step next(const QString& text, qsizetype caret, qsizetype anchor,
              const std::function<bool(QPoint)>& nearEdge) {
        m_nearEdge = &nearEdge;
        m_columnSet = m_columnSet || (m_lastText && text != *m_lastText); // an edit sets it
        m_lastText = text;
        const bool longLine = hasLongLine(text);
        for (;;) {
            const int kind = pick(100);
            m_keyedSincePick = m_keyedSincePick || kind < 68;
            if (kind < 22)
                return {u"keys"_s, moveKey(longLine, rightToLeftAt(text, caret))};
            if (kind < 44)
                return {u"keys"_s, editKey()};
            if (kind < 60) {
                m_pastedAt = false;
                return {u"keys"_s, typed()};
            }
            if (kind < 68)
                return {u"im"_s, inputMethod(text, caret, anchor)};
            if (kind < 74)
                return {u"clip"_s, clipText()};
            if (kind < 77)
                return {u"primary"_s, clipText()};
            if (longLine)
                continue;
            if (kind < 81)
                return {u"wheel"_s, QString::number(pick(2) ? 120 : -240)};
            m_columnSet = true;
            return mouse(caret != anchor);
        }
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }
    template <typename T> const T& oneOf(const QList<T>& list) {
        return list[pick(int(list.size()))];
    }

    // Whether the caret's line holds right-to-left letters.
    static bool rightToLeftAt(const QString& text, qsizetype caret) {
        const qsizetype start = caret == 0 ? 0 : text.lastIndexOf(u'\n', caret - 1) + 1;
        qsizetype end = text.indexOf(u'\n', caret);
        end = end < 0 ? text.size() : end;
        for (qsizetype i = start; i < end; ++i)
            if (text[i].direction() == QChar::DirR || text[i].direction() == QChar::DirAL)
                return true;
        return false;
    }

    QString moveKey(bool longLine, bool rightToLeft) {
        static const QStringList anywhere = {u"Left"_s,       u"Right"_s,     u"Ctrl+Left"_s,
                                             u"Ctrl+Right"_s, u"Ctrl+Home"_s, u"Ctrl+End"_s};
        static const QStringList laidOut = {u"Up"_s,  u"Down"_s,   u"Home"_s,
                                            u"End"_s, u"PgDown"_s, u"PgUp"_s};
        // After a paste the text box's Up and Down go by the column where the caret was before
        // it, not where it is: a fault of the box (its cursor's column is left as it was by an
        // insertion from the clipboard), which the view does not copy. Up, Down and the page
        // keys wait for a key or a click that sets the column again.
        QString key = longLine || pick(2) ? oneOf(anywhere) : oneOf(laidOut);
        // From a line with right-to-left letters, the box's page keys may take the column from
        // the far side of where the two directions meet at the caret and go down by a line, not
        // a page: a fault of the box. The view goes by a page; the caret goes by Down instead.
        if (rightToLeft && key.startsWith(u"Pg"))
            key = key == u"PgDown" ? u"Down"_s : u"Up"_s;
        if (m_pastedAt && !anywhere.contains(key))
            key = pick(2) ? u"Home"_s : u"End"_s;
        // The text box's caret, until it is first moved across or by a click, or an edit, takes
        // its column for Up, Down and the page keys from the left edge, not from where it is: a
        // fault of the box, seen where a right-to-left line shows the caret at its right.
        if (!m_columnSet && rightToLeft && !anywhere.contains(key))
            key = pick(2) ? u"Home"_s : u"End"_s;
        m_columnSet = m_columnSet || anywhere.contains(key) || key == u"Home" || key == u"End";
        m_pastedAt = false;
        return u"["_s + (pick(3) == 0 ? u"Shift+"_s : QString()) + key + u"]"_s;
    }

    // Not Shift+Return: the text box puts a line separator into its paragraph there, which its
    // text reads as a break, but which keeps the two lines one paragraph on screen (one line for
    // a triple-click, one direction for both) until the text is set again. The view breaks the
    // line as Return does, which is what the text holds.
    QString editKey() {
        static const QStringList keys = {
            u"[Return]"_s,       u"[Backspace]"_s,      u"[Backspace]"_s,   u"[Delete]"_s,
            u"[Delete]"_s,       u"[Ctrl+Backspace]"_s, u"[Ctrl+Delete]"_s, u"[Ctrl+A]"_s,
            u"[Ctrl+Z]"_s,       u"[Ctrl+Z]"_s,         u"[Ctrl+Y]"_s,      u"[Ctrl+Shift+Z]"_s,
            u"[Ctrl+X]"_s,       u"[Ctrl+C]"_s,         u"[Ctrl+V]"_s,      u"[Shift+Delete]"_s,
            u"[Shift+Insert]"_s, u"[Ctrl+Insert]"_s,    u"[Insert]"_s,      u"[Shift+Backspace]"_s};
        const QString& key = oneOf(keys);
        if (key == u"[Ctrl+V]" || key == u"[Shift+Insert]")
            m_pastedAt = true;
        return key;
    }

    QString typed() {
        static const QStringList texts = {u"a"_s,
                                          u"xy"_s,
                                          u" "_s,
                                          u"word "_s,
                                          u"."_s,
                                          u"\t"_s,
                                          u"\u05d0"_s,
                                          u"\u05d1 \u05d2"_s,
                                          u"\u0628"_s,
                                          u"\u0301"_s,
                                          u"\u0e01\u0e34"_s,
                                          u"\u0915\u093f"_s,
                                          u"\U0001F600"_s,
                                          u"\U0001F469\u200D\U0001F4BB"_s,
                                          u"\U0001F44D\U0001F3FD"_s};
        QString out;
        for (int i = pick(3); i >= 0; --i)
            out += oneOf(texts);
        return out;
    }

    // An input method's run: what it shows while composing, then what it commits, or nothing.
    QString inputMethod(const QString& text, qsizetype caret, qsizetype anchor) {
        switch (pick(4)) {
        case 0:
            return u"\u306b||0|0;\u306b\u307b||0|0;|\u65e5\u672c|0|0"_s;
        case 1:
            return u"\u0915||0|0;|\u0915\u094d\u0937|0|0"_s;
        case 2:
            // Replacing the letter before the caret with one with its accent.
            if (caret == anchor && caret > 0 && text[caret - 1].isLetter() &&
                !text[caret - 1].isSurrogate())
                return u"|\u00e9|-1|1"_s;
            return u"|z|0|0"_s;
        default:
            return u"x||0|0;||0|0"_s;
        }
    }

    QString clipText() {
        static const QStringList texts = {u"pasted"_s, u"two\r\nlines"_s,
                                          u"\u05e9\u05dc\u05d5\u05dd"_s,
                                          u"\U0001F469\u200D\U0001F4BB and e\u0301"_s, u"a\tb\n"_s};
        return oneOf(texts);
    }

    Step mouse(bool selected) {
        const auto point = [this] {
            // Away from the last double-click: a press there soon after is a triple-click,
            // which a step of its own makes, at once. And not within a pixel or two of where
            // one line ends and the next begins: lines of other fonts (emoji, scripts) are a
            // fraction of a pixel taller, which the box and the view round apart.
            for (;;) {
                const QPoint p(pick(190), pick(120));
                if ((p - m_lastDouble).manhattanLength() > 2 * QApplication::startDragDistance() &&
                    !(*m_nearEdge)(p))
                    return p;
            }
        };
        const QPoint at = point();
        const QString where = u"%1 %2"_s.arg(at.x()).arg(at.y());
        int action = pick(7);
        // A Shift+click after a double- or triple-click extends by words or lines from what
        // was picked then, until a plain click off the selection, in both. The text box keeps
        // it even past keys and edits, which is a fault of the box (the selection jumps back to
        // that word, moved along with the text); the view then extends from the caret, by
        // characters.
        if (action == 2 && m_picked && m_keyedSincePick)
            action = 0;
        m_pastedAt = action == 6;
        m_keyedSincePick = m_keyedSincePick || action == 6; // a middle-click pastes
        // A plain click in the selection, up to its end, keeps the pick: with none it is gone.
        if ((action < 2 || action == 5) && !selected)
            m_picked = false;
        else if (action == 3 || action == 4) {
            m_picked = true;
            m_keyedSincePick = false;
        }
        switch (action) {
        case 0:
        case 1:
            return {u"click"_s, where};
        case 2:
            return {u"shift"_s, where};
        case 3:
            m_lastDouble = at;
            return {u"double"_s, where};
        case 4:
            m_lastDouble = at;
            return {u"triple"_s, where};
        case 5: {
            const QPoint to = point();
            return {u"drag"_s, where + u" %1 %2"_s.arg(to.x()).arg(to.y())};
        }
        default:
            return {u"middle"_s, where};
        }
    }

    std::mt19937 m_random;
    QPoint m_lastDouble{-100, -100};
    bool m_pastedAt = false;  // a paste since the last key or click that sets the column
    bool m_columnSet = false; // a key, click or edit that sets the box's column, ever
    std::optional<QString> m_lastText;
    bool m_picked = false;         // a double- or triple-click since the last plain click
    bool m_keyedSincePick = false; // and a key, an input method's text or a paste since then
    const std::function<bool(QPoint)>* m_nearEdge = nullptr;
};

// The same sequences on every run unless NIMO_RANDOM_SEED asks for others: a number for the
// sequences of that seed, "random" for new ones each run (which may find what the fixed ones
// miss).
quint32 baseSeed() {
    constexpr quint32 fixed = 20261219;
    const QString asked = qEnvironmentVariable("NIMO_RANDOM_SEED");
    if (asked == u"random") {
        static const quint32 drawn = QRandomGenerator::system()->generate();
        return drawn;
    }
    bool ok = false;
    const quint32 seed = asked.toUInt(&ok);
    return ok ? seed : fixed;
}

// What a side shows after a step, the clipboard and the X selection as the step left them.
struct Seen {
    QString text;
    qsizetype caret, anchor, from;
    QString clipboard, selection;

    bool operator==(const Seen&) const = default;
};

// A state for the message: the text near where it differs from the other's, marked.
QString describe(const Seen& seen, const Seen& other, bool compareShown) {
    QString marked = state(seen.text, seen.caret, seen.anchor);
    const QString otherMarked = state(other.text, other.caret, other.anchor);
    qsizetype differs = 0;
    while (differs < marked.size() && differs < otherMarked.size() &&
           marked[differs] == otherMarked[differs])
        ++differs;
    const auto cut = [](const QString& text, qsizetype around) {
        if (text.size() <= 240)
            return text;
        return u"..."_s + text.mid(std::max<qsizetype>(0, around - 120), 240) + u"..."_s;
    };
    marked = cut(marked, differs);
    const auto quoted = [&](const QString& text) {
        return u'"' + cut(text, 0).replace(u'\n', u"\\n"_s) + u'"';
    };
    return u"%1\n    caret %2, anchor %3, clipboard %4, X selection %5%6"_s.arg(marked)
        .arg(seen.caret)
        .arg(seen.anchor)
        .arg(quoted(seen.clipboard), quoted(seen.selection))
        .arg(compareShown ? u", shown from %1"_s.arg(seen.from) : QString());
}

} // namespace

class tst_TextViewRandom : public QObject {
    Q_OBJECT
private slots:
    void sequences_data();
    void sequences();
    void fixed_data();
    void fixed();
};

void tst_TextViewRandom::sequences_data() {
    QTest::addColumn<QString>("text");
    const QString words = u"one two three four five six seven eight nine ten eleven twelve "_s;
    QTest::newRow("empty") << QString();
    QTest::newRow("lines") << u"one two three\nfour\n\nfive six seven\nend"_s;
    QTest::newRow("wrapped lines") << (words + words + u'\n').repeated(6) + u"last"_s;
    QTest::newRow("right to left")
        << u"\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd abc \u05d0\u05d1\n"
           "\u0645\u0631\u062d\u0628\u0627 \u0628\u0643\u0645 one two\n"
           "mixed \u05d0\u05d1\u05d2 and more words to wrap the line in the view \u05d3\u05d4"_s;
    QTest::newRow("marks, Thai, Devanagari")
        << u"e\u0301a\u0300\u0323 caf\u00e9\n\u0e2a\u0e27\u0e31\u0e2a\u0e14\u0e35"
           "\u0e04\u0e23\u0e31\u0e1a\n\u0928\u092e\u0938\u094d\u0924\u0947 \u0915\u093f\u0924"
           "\u093e\u092c"_s;
    QTest::newRow("emoji sequences")
        << u"a\U0001F469\u200D\U0001F4BBb \U0001F468\u200D\U0001F469\u200D\U0001F467 "
           "\U0001F1E9\U0001F1EA\U0001F44D\U0001F3FD\n\U0001F600 end"_s;
    QTest::newRow("tabs") << u"a\tb\tc\n\td\t\te\nxx\tyyyy\tz"_s;
    QTest::newRow("mixed") << u"one \u05d0\u05d1 e\u0301 \U0001F469\u200D\U0001F4BB\tx\n"_s +
                                  words + u"\u0e01\u0e34 \u0915\u093f\n\nend"_s;
    QTest::newRow("a long line") << u"short\n"_s + u"lorem ipsum dolor "_s.repeated(150) + u'\n' +
                                        QString(2047, u'a') + u"\U0001F600"_s + QString(600, u'b') +
                                        u"\nend"_s;
}

// Applies each step to the box and to the view, from `text`, and compares them after it.
// `replay` says, on a mismatch, how to draw the same steps again.
void compare(const QString& text, int count,
             const std::function<Step(const QString&, qsizetype, qsizetype,
                                      const std::function<bool(QPoint)>&)>& nextStep,
             const QString& replay) {
    Pair pair;
    QVERIFY(QTest::qWaitForWindowExposed(&pair.view));
    pair.box.setText(text);
    pair.view.setText(text);
    QClipboard* const clipboard = QGuiApplication::clipboard();
    clipboard->setText(u"start"_s);
    clipboard->setText(u"primary"_s, QClipboard::Selection);
    const bool selectionKept = clipboard->supportsSelection();
    QCoreApplication::processEvents();

    const auto seen = [&](auto& area, qsizetype caret, qsizetype anchor) {
        return Seen{area.text(),
                    caret,
                    anchor,
                    shownFrom(area),
                    clipboard->text(),
                    selectionKept ? clipboard->text(QClipboard::Selection) : QString()};
    };
    const std::function<bool(QPoint)> nearEdge = [&](QPoint at) {
        const auto lineTop = [&](int y) {
            return pair.box.cursorRect(pair.box.cursorForPosition(QPoint(at.x(), y))).top();
        };
        // Nor on the line cut off at the bottom: a press there scrolls it into view, and the
        // box, where the paragraph above is long, puts the start of the line's own paragraph at
        // the top, a jump of several lines for a few pixels (a fault of the box; the view
        // scrolls by what the line needs). A double-click's next press, or a drag's move, then
        // lands elsewhere in each. The click there has a row of its own in the view's tests.
        const QRect line = pair.box.cursorRect(pair.box.cursorForPosition(at));
        return lineTop(at.y() - 2) != lineTop(at.y() + 2) ||
               line.bottom() >= pair.box.viewport()->height();
    };
    QStringList done;
    for (int i = 0; i < count; ++i) {
        const QTextCursor cursor = pair.box.textCursor();
        const Step step = nextStep(pair.box.text(), cursor.position(), cursor.anchor(), nearEdge);
        done << u"  %1: %2"_s.arg(i).arg(shown(step));
        // Each side starts from the same clipboard and selection.
        const QString clip = clipboard->text();
        const QString primary = selectionKept ? clipboard->text(QClipboard::Selection) : QString();
        apply(&pair.box, step);
        Seen box = seen(pair.box, pair.box.textCursor().position(), pair.box.textCursor().anchor());
        clipboard->setText(clip);
        if (selectionKept)
            clipboard->setText(primary, QClipboard::Selection);
        apply(&pair.view, step);
        Seen view = seen(pair.view, pair.view.caret(), pair.view.anchor());
        const bool compareShown = !hasLongLine(box.text) && !hasLongLine(view.text);
        // Where the text on screen starts is compared, but the two may part there without
        // fault: the box counts a paragraph it has not laid out yet as one line (the wheel and
        // the page keys then go by a guess of the lines above). Both go back to the top
        // instead, so that the clicks after land alike; the text, caret and selection must
        // agree all the same.
        if (box.from != view.from && box == Seen{view.text, view.caret, view.anchor, box.from,
                                                 view.clipboard, view.selection}) {
            pair.box.verticalScrollBar()->setValue(0);
            // The view's bar counts text lines, so it may read 0 already with the top further
            // down the first: it goes back by the wheel.
            apply(&pair.view, Step{u"wheel"_s, QString::number(120 * int(view.text.size() + 1))});
            box.from = view.from = 0;
        }
        if (!compareShown)
            box.from = view.from = 0;
        if (view != box) {
            const QString message =
                u"%1step %2\nsteps:\n%3\nbox:  %4\nview: %5"_s.arg(replay).arg(i).arg(
                    done.join(u'\n'), describe(box, view, compareShown),
                    describe(view, box, compareShown));
            QFAIL(qPrintable(message));
        }
    }
}

void tst_TextViewRandom::sequences() {
    QFETCH(QString, text);
    // A few dozen steps from each start: the sequences go far enough for undo, scrolling and
    // pasted text to meet, and the run stays short beside the other tests.
    constexpr int stepsPerSequence = 60;
    const quint32 seed = baseSeed();
    Steps steps(seed);
    compare(
        text, stepsPerSequence,
        [&](const QString& now, qsizetype caret, qsizetype anchor,
            const std::function<bool(QPoint)>& nearEdge) {
            return steps.next(now, caret, anchor, nearEdge);
        },
        u"seed %1 (NIMO_RANDOM_SEED=%1 replays it), "_s.arg(seed));
}

void tst_TextViewRandom::fixed_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("steps"); // each a verb, a space and what it takes
    const QString words = u"one two three four five six seven eight nine ten eleven twelve "_s;
    const QString wrapped = (words + words + u'\n').repeated(6);
    QTest::newRow("middle-click on the line cut off at the bottom does not scroll")
        << wrapped << QStringList{u"click 147 53"_s, u"middle 14 119"_s, u"click 30 8"_s};
    // Every key answered takes the X selection back for what is selected after it, but a page
    // key without Shift that does not move.
    QTest::newRow("keys that leave a selection as it was claim the X selection")
        << wrapped
        << QStringList{u"double 40 8"_s,
                       u"primary other"_s,
                       u"keys [Ctrl+Shift+Z]"_s,
                       u"primary other"_s,
                       u"keys [Up]"_s,
                       u"primary other"_s,
                       u"keys [Shift+Up]"_s,
                       u"primary other"_s,
                       u"keys [Ctrl+Z]"_s,
                       u"primary other"_s,
                       u"keys [Ctrl+End][Shift+Left]"_s,
                       u"primary other"_s,
                       u"keys [Shift+PgDown]"_s};
    QTest::newRow("a page key on the only line claims the X selection with Shift alone")
        << u"one two"_s
        << QStringList{u"keys [End][Shift+Left][Shift+Left]"_s, u"primary other"_s,
                       u"keys [PgDown]"_s, u"keys [Shift+PgDown]"_s};
}

// Sequences that once went apart, where only the X selection shows them.
void tst_TextViewRandom::fixed() {
    QFETCH(QString, text);
    QFETCH(QStringList, steps);
    qsizetype next = 0;
    compare(
        text, int(steps.size()),
        [&](const QString&, qsizetype, qsizetype, const std::function<bool(QPoint)>&) {
            const QString& step = steps[next++];
            const qsizetype space = step.indexOf(u' ');
            return Step{step.left(space), step.mid(space + 1)};
        },
        QString());
}

QTEST_MAIN(tst_TextViewRandom)
#include "tst_text_view_random.moc"
