// What the QScintilla text area (scintilla_area.h) keeps of the text box's behaviour: the same
// keys, mouse actions, clipboard and input-method events given to a forms::PlainTextBox set up as
// the main window's and to the QScintilla area beside it, and what each then holds (text, caret and
// selection in UTF-16 units) printed side by side, marked "same" or "DIFFERS". The rest of what
// is compared (the context menu's items, accessibility, the caret's place in right-to-left text)
// is printed for both the same way. Run on an X display:
//
//   scripts/with-display.sh build-bench/bench/bench_scintilla_behaviour [--stay]
#include "plain_text_box.h"
#include "scintilla_area.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QString visible(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c.unicode() < 0x7f && c.unicode() >= 0x20)
            out += c;
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QChar(u'0'));
    }
    return out;
}

// The two areas, behind one face.
struct Area {
    virtual ~Area() = default;
    // Keys, focus and input-method events are sent to this widget. Mouse, context-menu and drag
    // events go to viewport() instead, since a scroll area takes those in viewport coordinates.
    virtual QWidget* widget() = 0;
    virtual QWidget* viewport() = 0;
    virtual QString text() = 0;
    // Replaces the whole text and then selects from anchor to caret, both in UTF-16 units whatever
    // the area counts in itself. Equal values give a bare caret.
    virtual void setText(const QString& text, int anchor, int caret) = 0;
    virtual std::pair<int, int> selection() = 0; // anchor, caret
    virtual QRect caretRect() = 0;
    virtual void placeCaret(int position) = 0;
    // Raised by the lambda each implementation connects to its Change signal. setText() can raise
    // it too, so an action that counts changes sets it to 0 after placing its text. It lives in
    // the base, so it outlives the widget member that signals into it.
    int changes = 0;
};

struct BoxArea : Area {
    forms::PlainTextBox box;
    BoxArea() {
        QObject::connect(&box, &forms::PlainTextBox::Change, [this] { ++changes; });
    }
    QWidget* widget() override { return &box; }
    QWidget* viewport() override { return box.viewport(); }
    QString text() override { return box.text(); }
    void setText(const QString& text, int anchor, int caret) override {
        box.setText(text);
        // textCursor() gives a copy, so nothing shows until setTextCursor() hands it back. The
        // first setPosition() moves anchor and caret together; the second, with KeepAnchor, moves
        // the caret alone. With 1 and 9 the cursor is first 1-1, then 1-9.
        QTextCursor cursor = box.textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(caret, QTextCursor::KeepAnchor);
        box.setTextCursor(cursor);
    }
    std::pair<int, int> selection() override {
        return {box.textCursor().anchor(), box.textCursor().position()};
    }
    QRect caretRect() override { return box.cursorRect(); }
    void placeCaret(int position) override {
        QTextCursor cursor = box.textCursor();
        cursor.setPosition(position);
        box.setTextCursor(cursor);
    }
};

struct SciArea : Area {
    bench::ScintillaArea area;
    SciArea() {
        QObject::connect(&area, &bench::ScintillaArea::Change, [this] { ++changes; });
    }
    QWidget* widget() override { return &area; }
    QWidget* viewport() override { return area.viewport(); }
    QString text() override { return area.text(); }
    void setText(const QString& text, int anchor, int caret) override {
        area.setText(text);
        // Scintilla counts bytes of UTF-8, so both ends are converted after the new text is in
        // place, as the conversion depends on it. In "x", e, combining acute, "y", UTF-16 position
        // 3 is byte 4, because the acute takes two bytes. The cast selects the SendScintilla
        // overload that takes two numbers.
        area.SendScintilla(QsciScintillaBase::SCI_SETSEL,
                           static_cast<unsigned long>(area.bytePosition(anchor)),
                           area.bytePosition(caret));
        // Up and Down aim for a remembered x rather than the caret's present one. Setting it here
        // makes the "keeps the column" case start from the caret just placed, not from an x left
        // by an earlier case.
        area.SendScintilla(QsciScintillaBase::SCI_CHOOSECARETX); // as a click leaves it
    }
    std::pair<int, int> selection() override {
        // Bytes are turned back into UTF-16 units, so the pair can be compared directly with the
        // one QTextCursor gives.
        return {int(area.utf16Position(area.SendScintilla(QsciScintillaBase::SCI_GETANCHOR))),
                int(area.utf16Position(area.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)))};
    }
    QRect caretRect() override {
        // Scintilla reports a point, not a rectangle, so the width and height of 1 are fillers and
        // only the position carries meaning. The byte position goes in the second argument; the
        // first is unused by these two messages.
        const long at = area.SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        const int x = int(area.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, at));
        const int y = int(area.SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0UL, at));
        return {x, y, 1, 1};
    }
    void placeCaret(int position) override {
        // SCI_GOTOPOS drops any selection and scrolls the caret into view, so the x read
        // afterwards belongs to a visible position.
        area.SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                           static_cast<unsigned long>(area.bytePosition(position)));
    }
};

// One step of input. A key of 0 means that `text` is typed character by character; otherwise the
// key is pressed once with its modifiers and `text` is ignored. {Qt::Key_Return} is thus a plain
// Return, and {0, {}, "ab"} types a, then b.
struct Key {
    int key;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text = {};
};

// The starting text and selection of one comparison, then the keys given to both areas. Positions
// are UTF-16 units: in "one\ntwo\nthree", 1 to 9 runs from after the "o" of the first line to
// after the "t" of the third, so it touches all three lines.
struct Case {
    const char* name;
    QString text;
    int anchor, caret;
    std::vector<Key> keys;
};

using Action = std::function<void(Area&)>;

// The string that decides "same" or "DIFFERS": text, anchor and caret together, such as "abc" 1-3.
// A selection made in the other direction reads 3-1 and so counts as a difference.
QString state(Area& area) {
    const auto [anchor, caret] = area.selection();
    return QStringLiteral("\"%1\" %2-%3").arg(visible(area.text())).arg(anchor).arg(caret);
}

// Runs the action on the box first and on the Scintilla area second, and reads both states
// afterwards. The clipboard is shared, so what the box leaves there is still present when the
// second run starts; an action that tests the clipboard has to set it up itself. An action with
// something other than text to compare writes its finding into the area with setText().
void compare(const char* name, BoxArea& box, SciArea& sci, const Action& action) {
    for (Area* area : {static_cast<Area*>(&box), static_cast<Area*>(&sci)}) {
        // The areas are separate windows, so the window is activated as well as the widget
        // focused, and events are processed before the action so that the focus has a chance to
        // arrive before the first key.
        area->widget()->activateWindow();
        area->widget()->setFocus();
        QApplication::processEvents();
        action(*area);
        // Lets queued work, such as posted events, finish before the state is read or the focus
        // moves to the other area.
        QApplication::processEvents();
    }
    const QString a = state(box), b = state(sci);
    std::printf("%-34s %-6s box %s\n%-34s %-6s sci %s\n", name, a == b ? "same" : "DIFFERS",
                qPrintable(a), "", "", qPrintable(b));
}

void typeKeys(Area& area, const std::vector<Key>& keys) {
    QWidget* target = area.widget();
    for (const Key& k : keys) {
        if (k.key == 0)
            QTest::keyClicks(target, k.text);
        else
            QTest::keyClick(target, Qt::Key(k.key), k.modifiers);
    }
}

// The items of the menu a right click opens, with their enabled states.
QString contextMenu(Area& area) {
    QString items;
    // The timer is set before the event is sent because a menu opened with exec() runs its own
    // event loop and sendEvent() does not return until it closes. The timer fires inside that
    // loop, reads the items and closes the menu.
    QTimer::singleShot(300, [&items] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                items += action->isSeparator()
                             ? QStringLiteral("| ")
                             : QStringLiteral("%1%2 ").arg(action->text().section(u'\t', 0, 0),
                                                           action->isEnabled() ? "" : "(off)");
            menu->close();
        } else {
            items = QStringLiteral("(no menu)");
        }
    });
    const QPoint at(20, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, area.viewport()->mapToGlobal(at));
    QApplication::sendEvent(area.viewport(), &event);
    // For a menu that does not block, this wait is where the timer fires. It must stay longer than
    // the timer's 300 ms, as the lambda writes into the local `items` by reference.
    QTest::qWait(500);
    return items;
}

QString accessibility(Area& area) {
    // The interface belongs to Qt's accessibility cache, so it is not deleted here. The text and
    // editable-text interfaces come back null when the widget does not offer them, which is what
    // the yes and no report.
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(area.widget());
    if (!face)
        return QStringLiteral("no interface");
    return QStringLiteral("role %1, name \"%2\", Text %3, EditableText %4")
        .arg(int(face->role()))
        .arg(face->text(QAccessible::Name))
        .arg(face->textInterface() ? "yes" : "no")
        .arg(face->editableTextInterface() ? "yes" : "no");
}

} // namespace

// The exit code does not reflect the comparison: differences are printed and the program still
// returns 0. It returns 1 when a window fails to appear. The areas are declared after the
// QApplication because widgets need it alive, both when they are made and when they are destroyed.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    BoxArea box;
    SciArea sci;
    QPalette colours = box.box.palette();
    colours.setColor(QPalette::Text, QColor(128, 128, 128));
    colours.setColor(QPalette::Base, Qt::white);
    box.box.setPalette(colours);
    box.box.setFrameShape(QFrame::NoFrame);
    box.box.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A scroll bar that is always present keeps the width left for text constant, so where lines
    // wrap does not depend on how long the text is.
    box.box.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    int x = 0;
    for (Area* area : {static_cast<Area*>(&box), static_cast<Area*>(&sci)}) {
        area->widget()->setAccessibleName(QStringLiteral("Document text"));
        // Both get the same outer size, which the wrapping, clicking and pixel comparisons depend
        // on. Steps of 420 against a width of 385 ask for a 35 pixel gap, so the windows need not
        // cover each other.
        area->widget()->setFixedSize(385, 208);
        area->widget()->move(x, 0);
        x += 420;
        area->widget()->show();
        // Focus, popups and painting need a window that is really on the screen, so nothing is
        // compared until both are exposed.
        if (!QTest::qWaitForWindowExposed(area->widget())) {
            std::fprintf(stderr, "no window shown\n");
            return 1;
        }
    }

    const QString e = QStringLiteral("e\u0301"); // e and a combining acute
    // Three emoji of two units each and two joiners of one: 8 units shown as a single character.
    // After a leading "x" the caret behind it is therefore at 9, the position the Backspace case
    // uses.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    // Two regional indicators, 4 units in all, that make one flag; deleting just the first would
    // leave a lone letter symbol.
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
    const QString thai = QStringLiteral("\u0E01\u0E33\u0E41\u0E1E\u0E07");
    const QString devanagari = QStringLiteral("\u0915\u094D\u0937\u093F");
    const QString hebrew = QStringLiteral("\u05E9\u05DC\u05D5\u05DD");
    // One paragraph of 123 characters without a line break, so the Home, End and Down cases meet
    // lines made by wrapping alone. Position 70, used for Home, is just before "xi".
    const QString words = QStringLiteral(
        "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho "
        "sigma tau upsilon phi chi psi omega");
    // Each case starts from its own text and selection, but the clipboard carries over, so the
    // paste cases copy or cut first. With "abcdef" and 1-3 selected, cutting takes "bc" and leaves
    // "adef"; End and a paste then give "adefbc". Likewise Ctrl+X on 2-4, Home and Ctrl+V give
    // "cdabef". Both shapes show whether cut, movement and paste all took effect.
    const Case cases[] = {
        {"type, Return, Shift+Return, Tab",
         "",
         0,
         0,
         {{0, {}, "ab"},
          {Qt::Key_Return},
          {Qt::Key_Return, Qt::ShiftModifier},
          {Qt::Key_Tab},
          {0, {}, "c"}}},
        {"Tab over lines", "one\ntwo\nthree", 1, 9, {{Qt::Key_Tab}}},
        {"Backspace after e+acute", "x" + e + "y", 3, 3, {{Qt::Key_Backspace}}},
        {"Delete before e+acute", "x" + e + "y", 1, 1, {{Qt::Key_Delete}}},
        {"Backspace after emoji family", "x" + family + "y", 9, 9, {{Qt::Key_Backspace}}},
        {"Delete before flag", "x" + flag + "y", 1, 1, {{Qt::Key_Delete}}},
        {"Right over e+acute", "x" + e + "y", 1, 1, {{Qt::Key_Right}}},
        {"Right over emoji family", "x" + family + "y", 1, 1, {{Qt::Key_Right}}},
        {"Right over Devanagari cluster", devanagari + "y", 0, 0, {{Qt::Key_Right}}},
        {"Right through Thai", thai, 0, 0, {{Qt::Key_Right}, {Qt::Key_Right}}},
        {"Ctrl+Backspace by word",
         "hello world, again",
         18,
         18,
         {{Qt::Key_Backspace, Qt::ControlModifier}}},
        {"Ctrl+Backspace after punctuation",
         "foo.bar, ",
         9,
         9,
         {{Qt::Key_Backspace, Qt::ControlModifier}}},
        {"Ctrl+Delete by word", "hello world again", 0, 0, {{Qt::Key_Delete, Qt::ControlModifier}}},
        {"Ctrl+Delete before spaces",
         "hello   world",
         5,
         5,
         {{Qt::Key_Delete, Qt::ControlModifier}}},
        {"Ctrl+Right, Ctrl+Right",
         "hello, world foo",
         0,
         0,
         {{Qt::Key_Right, Qt::ControlModifier}, {Qt::Key_Right, Qt::ControlModifier}}},
        {"Ctrl+Left from end",
         "hello, world foo",
         16,
         16,
         {{Qt::Key_Left, Qt::ControlModifier}, {Qt::Key_Left, Qt::ControlModifier}}},
        {"Ctrl+Shift+Left selects a word",
         "hello world",
         11,
         11,
         {{Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier}}},
        {"Down, Down keeps the column",
         "abcdefgh\nab\nabcdefgh",
         6,
         6,
         {{Qt::Key_Down}, {Qt::Key_Down}}},
        {"Down from a wrapped line", words + "\nshort", 5, 5, {{Qt::Key_Down}}},
        {"End of the visual line", words, 0, 0, {{Qt::Key_End}}},
        {"Home of the visual line", words, 70, 70, {{Qt::Key_Home}}},
        {"Shift+End", words, 0, 0, {{Qt::Key_End, Qt::ShiftModifier}}},
        {"Ctrl+End, Ctrl+Home",
         "ab\ncd",
         1,
         1,
         {{Qt::Key_End, Qt::ControlModifier}, {Qt::Key_Home, Qt::ControlModifier}}},
        {"Ctrl+A, type", "abc\ndef", 1, 1, {{Qt::Key_A, Qt::ControlModifier}, {0, {}, "x"}}},
        {"Insert: overwrite", "abcdef", 1, 1, {{Qt::Key_Insert}, {0, {}, "XY"}, {Qt::Key_Insert}}},
        {"type a run, Ctrl+Z",
         "",
         0,
         0,
         {{0, {}, "hello world"}, {Qt::Key_Z, Qt::ControlModifier}}},
        {"two runs, Ctrl+Z",
         "",
         0,
         0,
         {{0, {}, "one"}, {Qt::Key_Return}, {0, {}, "two"}, {Qt::Key_Z, Qt::ControlModifier}}},
        {"two runs, Ctrl+Z twice",
         "",
         0,
         0,
         {{0, {}, "one"},
          {Qt::Key_Return},
          {0, {}, "two"},
          {Qt::Key_Z, Qt::ControlModifier},
          {Qt::Key_Z, Qt::ControlModifier}}},
        {"Return, Return, Ctrl+Z",
         "ab",
         2,
         2,
         {{Qt::Key_Return}, {Qt::Key_Return}, {Qt::Key_Z, Qt::ControlModifier}}},
        {"run, Left, run, Ctrl+Z",
         "",
         0,
         0,
         {{0, {}, "abc"}, {Qt::Key_Left}, {0, {}, "de"}, {Qt::Key_Z, Qt::ControlModifier}}},
        {"typing, Backspace, Ctrl+Z",
         "",
         0,
         0,
         {{0, {}, "abcd"},
          {Qt::Key_Backspace},
          {Qt::Key_Backspace},
          {Qt::Key_Z, Qt::ControlModifier}}},
        {"Ctrl+Z, Ctrl+Y",
         "",
         0,
         0,
         {{0, {}, "ab"}, {Qt::Key_Z, Qt::ControlModifier}, {Qt::Key_Y, Qt::ControlModifier}}},
        {"Ctrl+Z, Ctrl+Shift+Z",
         "",
         0,
         0,
         {{0, {}, "ab"},
          {Qt::Key_Z, Qt::ControlModifier},
          {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}}},
        {"Shift+Delete, Shift+Insert",
         "abcdef",
         1,
         3,
         {{Qt::Key_Delete, Qt::ShiftModifier}, {Qt::Key_End}, {Qt::Key_Insert, Qt::ShiftModifier}}},
        {"Ctrl+Insert, Ctrl+V",
         "abcdef",
         0,
         2,
         {{Qt::Key_Insert, Qt::ControlModifier}, {Qt::Key_End}, {Qt::Key_V, Qt::ControlModifier}}},
        {"Ctrl+X, Ctrl+V",
         "abcdef",
         2,
         4,
         {{Qt::Key_X, Qt::ControlModifier}, {Qt::Key_Home}, {Qt::Key_V, Qt::ControlModifier}}},
        {"Alt+x types nothing", "", 0, 0, {{Qt::Key_X, Qt::AltModifier}}},
    };
    std::printf("%-34s %-6s the text, then anchor-caret (UTF-16 units)\n", "case", "");
    for (const Case& c : cases)
        compare(c.name, box, sci, [&c](Area& area) {
            area.setText(c.text, c.anchor, c.caret);
            typeKeys(area, c.keys);
        });

    compare("Change count: type 3, Backspace", box, sci, [](Area& area) {
        area.setText(QString(), 0, 0);
        area.changes = 0;
        QTest::keyClicks(area.widget(), QStringLiteral("abc"));
        QTest::keyClick(area.widget(), Qt::Key_Backspace);
        // The count is turned into a string before setText() runs, so a change raised by this very
        // call is not in it. One signal for each of the four keys would print as "4" 0-0.
        area.setText(QString::number(area.changes), 0, 0);
    });
    compare("input method: preedit, commit", box, sci, [](Area& area) {
        area.setText(QStringLiteral("ab"), 1, 1);
        area.changes = 0;
        QInputMethodEvent preedit(QStringLiteral("ni"), {});
        QApplication::sendEvent(area.widget(), &preedit);
        // Text and count are taken while the composition is still open, to show whether "ni" leaks
        // into text() or raises Change before it is committed. Kept out, the text still reads
        // "ab"; the commit at position 1 then gives a, U+4F60, b.
        const QString during = area.text();
        const int changes = area.changes;
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("\u4F60"));
        QApplication::sendEvent(area.widget(), &commit);
        area.setText(QStringLiteral("during preedit: %1, %2 changes; then %3")
                         .arg(visible(during))
                         .arg(changes)
                         .arg(visible(area.text())),
                     0, 0);
    });
    compare("middle click pastes the primary", box, sci, [](Area& area) {
        area.setText(QStringLiteral("abc"), 3, 3);
        QApplication::clipboard()->setText(QStringLiteral("PRIMARY"), QClipboard::Selection);
        // The click is near the left edge while the caret is at 3, so the result tells a paste at
        // the click (before "abc") from one at the old caret (after it).
        QTest::mouseClick(area.viewport(), Qt::MiddleButton, {}, QPoint(2, 5));
        QTest::qWait(100);
    });
    compare("selecting sets the primary", box, sci, [](Area& area) {
        // Resets the primary selection for each area. Without it the "ab" selected in the box
        // would still be there, and the Scintilla area would seem to match even if it had set
        // nothing.
        QApplication::clipboard()->setText(QStringLiteral("old"), QClipboard::Selection);
        area.setText(QStringLiteral("abcdef"), 0, 0);
        QTest::keyClick(area.widget(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(area.widget(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::qWait(100);
        area.setText(QApplication::clipboard()->text(QClipboard::Selection), 0, 0);
    });
    compare("double click selects a word", box, sci, [](Area& area) {
        area.setText(QStringLiteral("hello world"), 0, 0);
        // Which character lies at 40 pixels depends on the font; what matters is that both areas
        // are hit at the same point. The single click comes first, as it would from a real mouse.
        QTest::mouseClick(area.viewport(), Qt::LeftButton, {}, QPoint(40, 8));
        QTest::mouseDClick(area.viewport(), Qt::LeftButton, {}, QPoint(40, 8));
    });
    compare("Shift+click extends", box, sci, [](Area& area) {
        area.setText(QStringLiteral("hello world"), 1, 1);
        // The anchor should stay at 1 while the caret goes to the click, so a plain click that
        // ignored Shift shows up as an anchor that moved.
        QTest::mouseClick(area.viewport(), Qt::LeftButton, Qt::ShiftModifier, QPoint(40, 8));
    });
    compare("drag selects", box, sci, [](Area& area) {
        area.setText(QStringLiteral("hello world"), 0, 0);
        QTest::mousePress(area.viewport(), Qt::LeftButton, {}, QPoint(5, 8));
        // The changed button is none and the held buttons are the left one, which is how Qt
        // describes a move during a drag. It is sent straight to the viewport, so the real pointer
        // plays no part.
        QMouseEvent move(QEvent::MouseMove, QPointF(40, 8),
                         area.viewport()->mapToGlobal(QPointF(40, 8)), Qt::NoButton, Qt::LeftButton,
                         {});
        QApplication::sendEvent(area.viewport(), &move);
        QTest::mouseRelease(area.viewport(), Qt::LeftButton, {}, QPoint(40, 8));
    });
    compare("Page Down, Shift+Page Down", box, sci, [](Area& area) {
        QString lines;
        for (int i = 0; i < 60; ++i)
            lines += QStringLiteral("line %1\n").arg(i);
        area.setText(lines, 0, 0);
        QTest::keyClick(area.widget(), Qt::Key_PageDown);
        QTest::keyClick(area.widget(), Qt::Key_PageDown, Qt::ShiftModifier);
        // Replaces the 60 lines by the two positions, which keeps the printed row short. Both
        // numbers are read before setText() resets them. The first is where plain Page Down left
        // the caret, the second where the shifted one extended it to.
        area.setText(
            QStringLiteral("%1-%2").arg(area.selection().first).arg(area.selection().second), 0, 0);
    });
    compare("drop of text from elsewhere", box, sci, [](Area& area) {
        area.setText(QStringLiteral("abc"), 3, 3);
        QMimeData mime;
        mime.setText(QStringLiteral("DROP"));
        const QPoint at(2, 5);
        // A drop is offered in the order a real drag has: enter, move, drop. sendEvent() returns
        // after the event is handled, so the mime data can live on the stack. With the caret at 3
        // and the point at the left edge, the result shows whether the text lands at the pointer
        // or the caret.
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(area.viewport(), &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(area.viewport(), &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(area.viewport(), &drop);
    });

    // The caret's x through "ab" + Hebrew + "cd": Qt places it right to left within the Hebrew.
    for (Area* area : {static_cast<Area*>(&box), static_cast<Area*>(&sci)}) {
        area->setText(QStringLiteral("ab ") + hebrew + QStringLiteral(" cd"), 0, 0);
        QApplication::processEvents();
        QString xs;
        // "ab " takes positions 0 to 2, so 3 is before the first Hebrew letter and 7 after the
        // fourth. Inside the word, x falling as the position rises means right-to-left placement;
        // x rising means the letters are laid out left to right.
        for (int i = 3; i <= 7; ++i) {
            area->placeCaret(i);
            xs += QString::number(area->caretRect().x()) + u' ';
        }
        std::printf("%-34s %-6s %s caret x at 3..7: %s\n", "right-to-left caret", "",
                    area == &box ? "box" : "sci", qPrintable(xs));
    }
    for (Area* area : {static_cast<Area*>(&box), static_cast<Area*>(&sci)}) {
        // With everything selected, the items that need a selection can show as enabled, so their
        // "(off)" marks are comparable.
        area->setText(QStringLiteral("abc"), 0, 3);
        std::printf("%-34s %-6s %s %s\n", "context menu, all selected", "",
                    area == &box ? "box" : "sci", qPrintable(contextMenu(*area)));
    }
    for (Area* area : {static_cast<Area*>(&box), static_cast<Area*>(&sci)})
        std::printf("%-34s %-6s %s %s\n", "accessibility", "", area == &box ? "box" : "sci",
                    qPrintable(accessibility(*area)));
    // Where a long word breaks and how many lines the words take.
    for (Area* area : {static_cast<Area*>(&box), static_cast<Area*>(&sci)}) {
        area->setText(words + u' ' + QString(120, u'w') + QStringLiteral(" end"), 0, 0);
        QApplication::processEvents();
        int lines = 0;
        if (area == &box)
            lines = box.box.document()->lastBlock().layout()->lineCount();
        else
            lines = int(sci.area.SendScintilla(QsciScintillaBase::SCI_WRAPCOUNT, 0UL));
        std::printf("%-34s %-6s %s %d visual lines\n", "wrapping a long word", "",
                    area == &box ? "box" : "sci", lines);
    }
    // The pixels of the same text, and the images for a look (in the system's temporary folder).
    QImage images[2];
    for (Area* area : {static_cast<Area*>(&box), static_cast<Area*>(&sci)}) {
        area->setText(QStringLiteral("The quick brown fox\n\tjumps over ") + words, 0, 0);
        // Without focus no blinking caret is drawn, which would otherwise make the pixel count
        // depend on the moment of the grab. The wait leaves time for the repaint.
        area->widget()->clearFocus();
        QTest::qWait(200);
        // The comparison is used as an index: false, the box, goes to 0 and true, the Scintilla
        // area, to 1. RGB32 has no alpha channel, so pixels are compared by colour alone.
        images[area == &sci] =
            area->widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        images[area == &sci].save(QDir::temp().filePath(
            area == &box ? QStringLiteral("area-box.png") : QStringLiteral("area-sci.png")));
    }
    int differing = 0;
    if (images[0].size() == images[1].size())
        for (int y = 0; y < images[0].height(); ++y)
            for (int column = 0; column < images[0].width(); ++column)
                differing += images[0].pixel(column, y) != images[1].pixel(column, y);
    std::printf("%-34s %-6s %d of %d pixels differ\n", "pixels of the same text", "", differing,
                images[0].width() * images[0].height());
    // Output to a pipe is buffered, and with --stay the program goes on running, so the results
    // are pushed out now.
    std::fflush(stdout);
    // --stay keeps both on screen, for a look from outside (scintilla_atspi.py).
    if (QApplication::arguments().contains(QStringLiteral("--stay"))) {
        for (Area* area : {static_cast<Area*>(&box), static_cast<Area*>(&sci)}) {
            area->setText(QStringLiteral("hello world"), 0, 0);
            area->widget()->setWindowTitle(area == &box ? QStringLiteral("box")
                                                        : QStringLiteral("sci"));
        }
        // Printed and flushed after both areas have their text and title, so a script that waits
        // for this line finds them ready. The program then runs until its event loop ends, as when
        // the last window is closed.
        std::printf("staying\n");
        std::fflush(stdout);
        return QApplication::exec();
    }
    return 0;
}
