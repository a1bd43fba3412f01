// The text view must answer keys as the text box it replaced does (forms::PlainTextBox): the same
// keys on the same text, in boxes of the same size and font, leave the same text, caret and
// selection. Its changes, applied to a copy of the text as the main window's mirror applies them,
// must give its text; and in a large text it must scroll to wherever the caret goes.
#include "plain_text_box.h"
#include "text_pair.h"
#include "text_view.h"

#include <QAccessible>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

using text_pair::Pair;
using text_pair::press;
using text_pair::state;

// Holds a Qt Test suite that plays the same input to two text widgets and compares what they are
// left with. A slot whose name ends in _data fills a table, and its partner runs once per row,
// fetching the columns by name. The paired tests build a fresh Pair, set both widgets up alike,
// drive the box and then the view, and compare text, caret and anchor as strings, or images or
// menu items. The other tests drive a TextView alone against literal results. The class has no
// fields, so what passes between tests is outside it, notably the system clipboard.
class tst_TextView : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order they are declared and finds a table by the _data
    // suffix. Rename a test and its table together, or the test runs without rows and its QFETCH
    // fails.
    void keys_data();
    void keys();
    void mouse_data();
    void mouse();
    void wordAtPieceEdge();
    void drop();
    void inputMethod_data();
    void inputMethod();
    void pixels_data();
    void pixels();
    void contextMenu_data();
    void contextMenu();
    void mirror();
    void largeText();
    void accessibility();
};

// Caret is an offset in UTF-16 units. In steps, plain characters are typed and a name in brackets
// is one key press with its modifiers. The rows hold no expected result: what the box does with
// the same steps is the expectation, so a row needs only an input worth comparing.
void tst_TextView::keys_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("steps");

    // Its 88 characters hold no break, so it takes more than one display line only by wrapping at
    // the box's width. Rows that use it depend on the box being narrower than that.
    const QString wrapped = u"one two three four five six seven eight nine ten eleven twelve "
                            "thirteen fourteen fifteen"_s;
    QTest::newRow("typing, Return, Tab") << u""_s << 0 << u"ab[Return]c\td"_s;
    // The typed run is 7 UTF-16 units for 4 code points: three surrogate pairs and the joiner
    // between the last two.
    QTest::newRow("typing emoji, a modifier and a joiner")
        << u"ab"_s << 1 << u"\U0001F44D\U0001F3FD\u200D\U0001F600"_s;
    // Windows reports AltGr as Ctrl and Alt together, so a character that comes with both is text,
    // while Ctrl alone with a letter is a command and must not be typed.
    QTest::newRow("Ctrl+Alt types, as AltGr") << u"ab"_s << 1 << u"[Ctrl+Alt+@][Ctrl+Q]"_s;
    QTest::newRow("Shift+Return breaks the line") << u"abcd"_s << 2 << u"[Shift+Return]x"_s;
    QTest::newRow("Insert does not switch to overwriting")
        << u"abcd\nef"_s << 1 << u"[Insert]xyz[Insert]w"_s;
    QTest::newRow("Insert, then typing before a break") << u"ab\ncd"_s << 1 << u"[Insert]xyz"_s;
    QTest::newRow("Backspace and Delete") << u"abcdef"_s << 3 << u"[Backspace][Delete]"_s;
    // Units 1 and 2 are one emoji and the caret stands behind both. Removing a single unit would
    // leave half a pair in the text.
    QTest::newRow("Backspace over a surrogate pair") << u"a\U0001F600b"_s << 3 << u"[Backspace]"_s;
    // Here the caret stands behind e and its accent, two code points that show as one character;
    // the next row deletes the same two from in front. The keys need separate rows because Qt
    // deletes backwards by code point but forwards by grapheme.
    QTest::newRow("Backspace after a combining mark") << u"ae\u0301b"_s << 3 << u"[Backspace]"_s;
    QTest::newRow("Delete takes a whole grapheme") << u"ae\u0301b"_s << 1 << u"[Delete]"_s;
    // The sequence fills units 1 to 5: a pair, a joiner and another pair, with b at 6. One Delete
    // has to step over the five as a single character.
    QTest::newRow("Delete over an emoji sequence")
        << u"a\U0001F469\u200D\U0001F4BBb"_s << 1 << u"[Delete]"_s;
    QTest::newRow("Backspace joins lines") << u"ab\ncd"_s << 3 << u"[Backspace]"_s;
    QTest::newRow("Delete at a line's end") << u"ab\ncd"_s << 2 << u"[Delete]"_s;
    // Offset 9 lies inside "three", behind its t, so both keys start in the middle of a word and
    // not at its edge.
    QTest::newRow("Ctrl+Backspace and Ctrl+Delete by word")
        << u"one two three four"_s << 9 << u"[Ctrl+Backspace][Ctrl+Delete]"_s;
    // The x typed last marks where the arrows led. Many rows type such letters, because a letter
    // stays in the compared text after the caret has moved on, so one row can check several stops.
    QTest::newRow("arrows across lines") << u"ab\ncd"_s << 1 << u"[Right][Right][Right]x"_s;
    QTest::newRow("Left at the start") << u"ab"_s << 0 << u"[Left]x"_s;
    QTest::newRow("Ctrl+arrows by word")
        << u"one two, three\nfour"_s << 0
        << u"[Ctrl+Right]a[Ctrl+Right]b[Ctrl+Right]c[Ctrl+Left][Ctrl+Left]d"_s;
    QTest::newRow("Ctrl+Right over a line's end")
        << u"one\ntwo"_s << 1 << u"[Ctrl+Right][Ctrl+Right]x"_s;
    QTest::newRow("Home and End of a wrapped line")
        << wrapped << 40 << u"[End]x[Home]y[Down][End]z"_s;
    // The middle line has only two characters, so the first Down stops at its end, yet the second
    // must return to the wider column the caret came from. Up then does the same the other way.
    QTest::newRow("Up and Down keep the column")
        << u"a long first line\nab\nanother long line"_s << 10 << u"[Down][Down]x[Up][Up]y"_s;
    QTest::newRow("Down through wrapped lines") << wrapped << 5 << u"[Down][Down][Down]x"_s;
    QTest::newRow("Up on the first line") << u"abc\ndef"_s << 2 << u"[Up]x"_s;
    // Down goes to the empty last line, where Delete finds nothing. If the column is taken afresh
    // there, Up returns to offset 0 and the x goes in front of a; if the old column were kept, it
    // would go in at 4.
    QTest::newRow("Delete with nothing to delete sets the column")
        << u"abcdef\n"_s << 4 << u"[Down][Delete][Up]x"_s;
    QTest::newRow("Backspace with nothing to delete sets the column")
        << u"\nabcdef"_s << 5 << u"[Up][Backspace][Down]x"_s;
    QTest::newRow("Down on the last line") << u"abc\ndef"_s << 5 << u"[Down]x"_s;
    // The caret starts at the very end, offset 8, inside a right-to-left run. There logical and
    // visual order differ, so finding the caret again from its horizontal place could give another
    // offset.
    QTest::newRow("Down on the last line, after right-to-left text")
        << u"ab\nend\u0628\u0628"_s << 8 << u"[Down]x"_s;
    QTest::newRow("Up on the first line, after right-to-left text")
        << u"end\u0628\u0628\nab"_s << 5 << u"[Up]x"_s;
    QTest::newRow("Shift+Down on the last line selects to the end")
        << u"abc\ndef"_s << 5 << u"[Shift+Down]"_s;
    QTest::newRow("Shift+Up on the first line selects to the start")
        << u"abc\ndef"_s << 2 << u"[Shift+Up]"_s;
    // Nothing is typed after Up, since a letter would replace the very selection that the row
    // compares.
    QTest::newRow("Up on the first line keeps the selection")
        << u"abc\ndef"_s << 1 << u"[Shift+Right][Up]"_s;
    QTest::newRow("Page Down on the last line keeps the selection")
        << u"abc\ndef"_s << 5 << u"[Shift+Right][PgDown]"_s;
    QTest::newRow("Ctrl+Home and Ctrl+End") << u"ab\ncd\nef"_s << 4 << u"[Ctrl+End]x[Ctrl+Home]y"_s;
    QTest::newRow("Shift selects, typing replaces")
        << u"abcdef"_s << 1 << u"[Shift+Right][Shift+Right]x"_s;
    QTest::newRow("Shift+Ctrl+Left selects a word back")
        << u"one two"_s << 7 << u"[Shift+Ctrl+Left]"_s;
    QTest::newRow("Shift+Down, then Left collapses to the start")
        << u"abc\ndef"_s << 1 << u"[Shift+Down][Left]x"_s;
    // The anchor is 4 and the caret has gone back to 2. Right goes to the selection's end at 4,
    // not one step on from the caret to 3, so the x lands between d and e.
    QTest::newRow("Right collapses a selection to its end")
        << u"abcdef"_s << 4 << u"[Shift+Left][Shift+Left][Right]x"_s;
    QTest::newRow("Ctrl+A then Backspace") << u"ab\ncd"_s << 2 << u"[Ctrl+A][Backspace]"_s;
    QTest::newRow("Shift+End then Delete") << u"ab cd\nef"_s << 1 << u"[Shift+End][Delete]"_s;
    QTest::newRow("undo takes back a typed run") << u""_s << 0 << u"abc def[Ctrl+Z]"_s;
    QTest::newRow("undo stops at a Return") << u""_s << 0 << u"ab[Return]cd[Ctrl+Z]"_s;
    QTest::newRow("undo twice past a Return") << u""_s << 0 << u"ab[Return]cd[Ctrl+Z][Ctrl+Z]"_s;
    QTest::newRow("undo a run of Backspace")
        << u"abcdef"_s << 6 << u"[Backspace][Backspace][Ctrl+Z]"_s;
    // The keys take d, then c, then e, which leaves "abf". The row compares how much of that a
    // single Ctrl+Z brings back when the direction of deleting changes; the next row starts with
    // the other key.
    QTest::newRow("undo a run of Delete and Backspace")
        << u"abcdef"_s << 3 << u"[Delete][Backspace][Delete][Ctrl+Z]"_s;
    QTest::newRow("undo a run of Backspace and Delete")
        << u"abcdef"_s << 3 << u"[Backspace][Delete][Backspace][Ctrl+Z]"_s;
    QTest::newRow("undo after a move elsewhere") << u"abcdef"_s << 0 << u"x[End]y[Ctrl+Z]"_s;
    QTest::newRow("undo of typing over a selection")
        << u"abcdef"_s << 1 << u"[Shift+Right][Shift+Right]x[Ctrl+Z]"_s;
    QTest::newRow("undo of deleting a selection")
        << u"abcdef"_s << 3 << u"[Shift+Left][Shift+Left][Delete][Ctrl+Z]"_s;
    // The first Right only drops the selection at 3 and the second moves to 4, so Shift+Left then
    // selects d. Pasting the copied c over it gives "abccef", and undo has to treat the removal
    // and the insertion together.
    QTest::newRow("undo of pasting over a selection")
        << u"abcdef"_s << 3 << u"[Shift+Left][Ctrl+C][Right][Right][Shift+Left][Ctrl+V][Ctrl+Z]"_s;
    QTest::newRow("undo of typing over all the text")
        << u"ab\ncd"_s << 1 << u"[Ctrl+A]xyz[Ctrl+Z]"_s;
    QTest::newRow("undo of Select All and typing") << u"ab\ncd"_s << 1 << u"[Ctrl+A]x[Ctrl+Z]"_s;
    QTest::newRow("undo of typing and pasting next to it")
        << u"ab"_s << 2 << u"[Shift+Left][Ctrl+C][End]cd[Ctrl+V]e[Ctrl+Z]"_s;
    // Selecting back to the start leaves the caret at 0, so End goes to offset 1, the end of the
    // first line. After "cd" and the paste the text is "acda\nb\nb".
    QTest::newRow("undo of pasting lines after typing")
        << u"a\nb"_s << 3 << u"[Shift+Ctrl+Home][Ctrl+C][End]cd[Ctrl+V][Ctrl+Z]"_s;
    // The first three keys copy "t\nl", offsets 0 to 3. Down and End then reach the end of "ab",
    // where the paste goes in and xy follows it directly.
    QTest::newRow("typing after pasting lines is a step of its own")
        << u"t\nl\nab\ncd"_s << 0
        << u"[Shift+Down][Shift+Right][Ctrl+C][Down][End][Ctrl+V]xy[Ctrl+Z]"_s;
    // If e joins the typing that was redone, the last Ctrl+Z leaves "ab"; if it began a step of
    // its own, it would leave "abcd".
    QTest::newRow("typing after a redo joins it")
        << u"ab"_s << 2 << u"cd[Ctrl+Z][Ctrl+Y]e[Ctrl+Z]"_s;
    QTest::newRow("typing over a selection is one step")
        << u"abcdef"_s << 1 << u"[Shift+Right][Shift+Right]xyz[Ctrl+Z]"_s;
    QTest::newRow("typing after pasting over a selection")
        << u"abcdef"_s << 1 << u"[Shift+Right][Ctrl+C][Shift+Right][Ctrl+V]xyz[Ctrl+Z]"_s;
    QTest::newRow("typing after deleting a selection")
        << u"abcdef"_s << 1 << u"[Shift+Right][Shift+Right][Delete]xyz[Ctrl+Z]"_s;
    // Left and Right bring the caret back to offset 2, exactly where typing stopped. Comparing
    // offsets alone would not notice the move in between.
    QTest::newRow("typing over a selection, moving, typing on")
        << u"abcdef"_s << 1 << u"[Shift+Right][Shift+Right]x[Left][Right]yz[Ctrl+Z]"_s;
    QTest::newRow("typing after redoing a typing over a selection")
        << u"abcdef"_s << 1 << u"[Shift+Right][Shift+Right]x[Ctrl+Z][Ctrl+Y]yz[Ctrl+Z]"_s;
    QTest::newRow("typing after an undo is a step of its own")
        << u"ab"_s << 2 << u"cd[Shift+Left]X[Ctrl+Z]e[Ctrl+Z]"_s;
    QTest::newRow("typing after undoing a deletion joins the typing before it")
        << u""_s << 0 << u"abc[Shift+Left][Backspace][Ctrl+Z]d[Ctrl+Z]"_s;
    // When e is typed, the "cd" is back but the X is still waiting to be redone, so the new edit
    // arrives in the middle of the undo history and not at its end.
    QTest::newRow("typing after redoing the first of two edits")
        << u"ab"_s << 2 << u"cd[Shift+Left]X[Ctrl+Z][Ctrl+Z][Ctrl+Y]e[Ctrl+Z]"_s;
    QTest::newRow("typing after undoing all") << u"ab"_s << 2 << u"cd[Ctrl+Z]e[Ctrl+Z]"_s;
    QTest::newRow("redo with Ctrl+Shift+Z") << u"ab"_s << 2 << u"cd[Ctrl+Z][Ctrl+Shift+Z]"_s;
    QTest::newRow("redo with Ctrl+Y") << u"ab"_s << 2 << u"cd[Ctrl+Z][Ctrl+Y]"_s;
    QTest::newRow("cut and paste")
        << u"one two"_s << 0 << u"[Shift+Ctrl+Right][Ctrl+X][End][Ctrl+V]"_s;
    QTest::newRow("copy with Ctrl+Insert, paste with Shift+Insert")
        << u"ab"_s << 0 << u"[Shift+Right][Ctrl+Insert][End][Shift+Insert]"_s;
    QTest::newRow("cut with Shift+Delete")
        << u"abc"_s << 0 << u"[Shift+Right][Shift+Delete][End][Ctrl+V]"_s;
    // The final break leaves an empty last line, and the row that starts at page.size() has its
    // caret there. That size is cast to int because Qt Test rejects a value whose type differs
    // from its column's.
    const QString page = (wrapped + u'\n').repeated(12);
    QTest::newRow("Page Down") << page << 3 << u"[PgDown]x"_s;
    QTest::newRow("Page Down twice") << page << 3 << u"[PgDown][PgDown]x"_s;
    // The last page leaves the room of the margin below the text, and a pixel, free.
    QTest::newRow("Page Down to the end of wrapped lines")
        << (wrapped + u'\n').repeated(6) + u"last"_s << 0 << u"[PgDown][PgDown][PgDown]x"_s;
    QTest::newRow("Page Down, Page Up") << page << 3 << u"[PgDown][PgUp]x"_s;
    QTest::newRow("Page Up from the end") << page << int(page.size()) << u"[PgUp]x[PgUp]y"_s;
    QTest::newRow("Page Down on the last line, after right-to-left text")
        << u"ab\u05d0\u05d0"_s << 4 << u"[PgDown]x"_s;
    QTest::newRow("Page Down after typing") << page << 3 << u"[PgDown]x[PgDown]y"_s;
    // A line of Devanagari is a few pixels taller than the others.
    const QString words = u"one two three four five six seven eight nine ten eleven twelve "_s;
    // Page Down has to cover a height in pixels. With lines of unequal height, counting lines and
    // multiplying by one height would stop at a different place.
    QTest::newRow("Page Down from the third line, past a taller line")
        << u"x\n"_s + words + words + u'\n' + words + u"\u0915\u093f"_s + words + u'\n' +
               (words + words + u'\n').repeated(4)
        << 1 << u"[Down][Down][PgDown]x"_s;
    // A line this long is laid out in pieces; a surrogate pair straddles the first boundary.
    const QString longLine = QString(2047, u'a') + u"\U0001F600"_s + QString(3000, u'b');
    // The pair fills units 2047 and 2048. Two Rights go from 2046 to 2047 and then over the pair
    // to 2049, where x is typed. Two Lefts return to 2047, and Backspace takes the last a, leaving
    // the pair whole.
    QTest::newRow("a long line: over a pair at a piece's edge")
        << longLine << 2046 << u"[Right][Right]x[Left][Left][Backspace]"_s;
    // Ctrl+Left has no word edge to stop at before the b run's start at 2049, so from 4101 it must
    // search back over 2052 units and through the pieces between.
    QTest::newRow("a long line: Delete and typing across pieces")
        << longLine << 4100 << u"[Delete]y[Ctrl+Left]z[Ctrl+Home]w"_s;
    // A long line of words wraps as one across the edges of its pieces.
    const QString prose = u"words that go on past the edge of the box "_s.repeated(130);
    // The phrase is 42 units, so this line has 5460. The start at 1900 is 148 units before the
    // edge at 2048, near enough for the Downs to cross it.
    QTest::newRow("a long line of words: Down, End, Home across a piece's edge")
        << prose << 1900 << u"[End][Down][Down][Down][Down][Down][Down][Down][Down]x[Home]y"_s;
    QTest::newRow("a long line of words: Up and typing across a piece's edge")
        << prose << 2300 << u"[End][Up][Up][Up][Up][Up][Up][Up][Up]x[Up]y[End][Backspace]"_s;
    QTest::newRow("a long line of words: selecting down over a piece's edge")
        << prose << 1950 << u"[Shift+Down][Shift+Down][Shift+Down][Shift+Down][Shift+End]"_s;
    // Typing 17 characters at 2000 pushes the words behind them towards and over the edge, so the
    // wrapping after it must be worked out again before the Downs can be right.
    QTest::newRow("a long line of words: typing moves the next piece's words")
        << prose << 2000 << u"abc defgh ijk lmn[Down][Down]x[Backspace][Backspace]"_s;
    // Offset 50 is the end of the text, which mixes tabs, a combining vowel sign, an emoji
    // sequence and an ideograph, so a display line's start is hard to tell without laying it out.
    QTest::newRow("Page Up stops where Up does, at a line wrapped after a tab")
        << u"a\tb\tc\n\td\t\texx\tyyyy\tz\u0915\u093f\U0001F469\u200D\U0001F4BBa\tb\tword "
           "\u65e5word zword \u0915\u093f"_s
        << 50 << u"[PgUp]x"_s;
    QTest::newRow("right-to-left text")
        << u"\u05d0\u05d1\u05d2 \u05d3\u05d4"_s << 0 << u"[Right][Right]x[End]y"_s;
    // Its later pieces hold only left-to-right words, and go right to left with the line.
    const QString longRightToLeft = u"\u05d0\u05d1 "_s + u"abc "_s.repeated(700);
    // A line's direction comes from its first strong character, here at offset 0, while the caret
    // at 2500 is in a later piece. Judged by its own words that piece would run left to right, and
    // the arrows would go the wrong way.
    QTest::newRow("a long right-to-left line: arrows in a later piece")
        << longRightToLeft << 2500 << u"[Right][Right]x[Left]y"_s;
}

// The box is driven to the end and its state kept as a string before the view gets its first key.
// Both use one clipboard, which works because the rows that paste copy or cut first, so the view
// replaces what the box left there.
void tst_TextView::keys() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, steps);
    Pair pair;
    pair.box.setText(text);
    pair.view.setText(text);
    // textCursor() returns a copy, so moving it changes nothing in the box until setTextCursor()
    // puts it back.
    QTextCursor cursor = pair.box.textCursor();
    cursor.setPosition(caret);
    pair.box.setTextCursor(cursor);
    pair.view.setCaret(caret);
    // Delivers events still queued from the set-up, so that they are not handled in the middle of
    // the key steps.
    QCoreApplication::processEvents();

    press(&pair.box, steps);
    const QString box =
        state(pair.box.text(), pair.box.textCursor().position(), pair.box.textCursor().anchor());
    press(&pair.view, steps);
    QCOMPARE(state(pair.view.text(), pair.view.caret(), pair.view.anchor()), box);
}

// Coordinates are pixels in the viewport. Actions are split at semicolons and their words at
// spaces, so the steps of a "keys" action can contain neither.
void tst_TextView::mouse_data() {
    QTest::addColumn<QString>("text");
    // "click X Y", "shift X Y", "double X Y", "triple X Y", "drag X Y X Y", "keys KEYS"
    QTest::addColumn<QString>("actions");
    const QString lines = u"one two three four five six seven eight nine ten eleven\n"
                          "twelve\n\nthirteen fourteen"_s;
    QTest::newRow("click in a line") << lines << u"click 30 8"_s;
    QTest::newRow("click in a wrapped line's second line") << lines << u"click 50 25"_s;
    QTest::newRow("click past a line's end") << lines << u"click 190 40"_s;
    QTest::newRow("click below the text") << lines << u"click 20 115"_s;
    QTest::newRow("click in an empty line") << lines << u"click 60 60"_s;
    QTest::newRow("click above the first line") << lines << u"click 30 1"_s;
    // Combines two cases: the point is above the first line and also far to the right of its two
    // characters.
    QTest::newRow("click above the first line, past its end") << u"ab\ncd"_s << u"click 124 1"_s;
    QTest::newRow("shift-click extends") << lines << u"click 30 8;shift 40 40"_s;
    QTest::newRow("double-click selects a word") << lines << u"double 40 8"_s;
    QTest::newRow("double-click on a space") << lines << u"double 26 8"_s;
    QTest::newRow("triple-click selects the line and its break") << lines << u"triple 40 8"_s;
    QTest::newRow("triple-click in the last line") << lines << u"triple 40 75"_s;
    QTest::newRow("double-click after the text") << u"one \u65e5\u672c"_s << u"double 150 60"_s;
    QTest::newRow("double-click on marks") << u"a, b...c"_s << u"double 42 8"_s;
    // The run of x goes from 2 to 3002, across the edge at 2048, while the click falls near its
    // start. The selection's end therefore has to be found in a piece that was not clicked.
    QTest::newRow("double-click in a word longer than a piece")
        << u"a "_s + QString(3000, u'x') + u"\U0001F600"_s + QString(600, u'y')
        << u"double 40 30"_s;
    QTest::newRow("double-click in mixed scripts")
        << u"ab \u05d3\u05d4\u0e01\u0e34\tz"_s << u"double 40 8"_s;
    // The compared state has no scroll position in it. The second click shows it instead: at the
    // same pixels it hits other text if the first one scrolled. The rows about not scrolling end
    // with the same click for that reason.
    QTest::newRow("a click on the line cut off at the bottom scrolls it into view")
        << lines.repeated(4) << u"click 30 119;click 30 8"_s;
    QTest::newRow("a triple-click does not scroll")
        << lines.repeated(4) << u"triple 30 104;click 30 8"_s;
    QTest::newRow("a drag onto the line cut off at the bottom does not scroll")
        << lines.repeated(4) << u"drag 10 8 60 119;click 30 8"_s;
    QTest::newRow("drag selects") << lines << u"drag 10 8 60 40"_s;
    QTest::newRow("Select All does not scroll")
        << lines.repeated(4) << u"keys [Ctrl+A];click 30 8"_s;
    QTest::newRow("drag backwards") << lines << u"drag 60 40 10 8"_s;
    // After a double-click a Shift+click extends by words, after a triple-click by lines, until
    // a click elsewhere; a click in the selection, or at its end, keeps them.
    const auto row = [&](const char* name, const QString& actions) {
        QTest::newRow(name) << lines << actions;
    };
    row("by words: shift-click on a later word", u"double 40 8;shift 20 40"_s);
    row("by words: shift-click on an earlier word", u"double 40 25;shift 20 8"_s);
    row("by words: shift-click past a line's end", u"double 40 8;shift 190 40"_s);
    // The second Shift+click returns to the word first taken, so what was added on the way to the
    // earlier word has to be let go while that first word stays selected.
    row("by words: shift-click back in the word", u"double 40 25;shift 20 8;shift 28 25"_s);
    row("by words: after a click in the selection", u"double 40 65;click 10 65;shift 20 40"_s);
    row("by words: after a click at its end", u"double 40 75;click 10 75;shift 20 40"_s);
    row("by words: not after a click elsewhere", u"double 40 8;click 20 75;shift 20 40"_s);
    row("by lines: shift-click on a later line", u"triple 40 8;shift 20 40"_s);
    row("by lines: shift-click on an earlier line", u"triple 40 75;shift 20 25"_s);
    row("by lines: not after a click elsewhere", u"triple 40 8;click 20 75;shift 20 40"_s);
}

void tst_TextView::mouse() {
    QFETCH(QString, text);
    QFETCH(QString, actions);
    Pair pair;
    pair.box.setText(text);
    pair.view.setText(text);
    // Mouse events go to the viewport, where a scroll area receives them, but keys go to its
    // parent, the text widget itself.
    const auto act = [&](QWidget* target) {
        for (const QString& action : actions.split(u';')) {
            const QStringList words = action.split(u' ');
            // value() gives an empty string for a missing word, which becomes 0. A "keys" action
            // has just two words, so indexing the third would fail.
            const QPoint at(words.value(1).toInt(), words.value(2).toInt());
            if (words[0] == u"click")
                QTest::mouseClick(target, Qt::LeftButton, {}, at);
            else if (words[0] == u"shift")
                QTest::mouseClick(target, Qt::LeftButton, Qt::ShiftModifier, at);
            else if (words[0] == u"keys")
                press(target->parentWidget(), words[1]);
            else if (words[0] == u"double")
                QTest::mouseDClick(target, Qt::LeftButton, {}, at);
            else if (words[0] == u"triple") {
                // A third click counts as a triple only if it comes soon after the double-click
                // and in the same place, so nothing slow may come between these two calls.
                QTest::mouseDClick(target, Qt::LeftButton, {}, at);
                QTest::mouseClick(target, Qt::LeftButton, {}, at);
            } else if (words[0] == u"drag") {
                const QPoint to(words[3].toInt(), words[4].toInt());
                QTest::mousePress(target, Qt::LeftButton, {}, at);
                // The event names no button of its own but carries the left one as held down,
                // which is what makes a move a drag. It is built by hand to control both values.
                QMouseEvent move(QEvent::MouseMove, to, target->mapToGlobal(to), Qt::NoButton,
                                 Qt::LeftButton, {});
                QApplication::sendEvent(target, &move);
                QTest::mouseRelease(target, Qt::LeftButton, {}, to);
            }
        }
    };
    act(pair.box.viewport());
    act(pair.view.viewport());
    QCOMPARE(
        state(pair.view.text(), pair.view.caret(), pair.view.anchor()),
        state(pair.box.text(), pair.box.textCursor().position(), pair.box.textCursor().anchor()));
}

// A long line is laid out in pieces; a word near a piece's edge is still one word.
void tst_TextView::wordAtPieceEdge() {
    forms::TextView view;
    view.resize(200, 120);
    view.show();
    // Words start at multiples of 5, so the one at 2045 has its d at unit 2048. The two carets,
    // 2046 and 2049, stand on either side of that unit.
    view.setText(u"abcd "_s.repeated(500)); // a word on each side of unit 2048
    for (const int at : {2046, 2049}) {
        view.setCaret(at);
        // The rectangle given to input methods tells where the caret is drawn, so the click can be
        // placed without knowing how the text wrapped. It also relies on setCaret() having
        // scrolled the caret into view.
        const QRect caret = view.inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // Two pixels to the right puts the click on the character behind the caret instead of on
        // the boundary itself.
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, caret.center() + QPoint(2, 0));
        QCOMPARE(view.selText(), u"abcd"_s);
    }
}

// Text dropped from another program goes in where it is dropped, its breaks made '\n', and
// Ctrl+Z takes it back; what has no text is refused.
void tst_TextView::drop() {
    forms::TextView view;
    view.resize(200, 120);
    view.show();
    view.setText(u"one two"_s);
    QMimeData none;
    QDragEnterEvent refused(QPoint(30, 8), Qt::CopyAction, &none, Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &refused);
    QVERIFY(!refused.isAccepted());

    QMimeData mime;
    // The text is given as bytes under a type with a charset, as other programs may offer it, and
    // with a Windows line break that must arrive as a single '\n'.
    mime.setData(u"text/plain;charset=utf-8"_s, "a\r\nb ");
    const QPoint at(view.viewport()->width() - 5, 8); // past the end of the line
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    // A real drag enters before it drops, so the events are sent in that order. They hold a
    // pointer to mime, which must outlive them.
    QApplication::sendEvent(view.viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, {});
    QApplication::sendEvent(view.viewport(), &drop);
    QVERIFY(drop.isAccepted());
    // state() puts the selection in braces and writes a break as a backslash and n. The dropped
    // text thus went in at offset 7 and is left selected, four units long.
    QCOMPARE(state(view.text(), view.caret(), view.anchor()), u"one two{a\\nb }"_s);
    press(&view, u"[Ctrl+Z]"_s);
    QCOMPARE(view.text(), u"one two"_s);
}

// A caret of -1 stands for a selection from offset 1 to the end of the text.
void tst_TextView::inputMethod_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    // preedit|commit|replace start|replace length, or keys as press() takes them
    QTest::addColumn<QStringList>("events");
    QTest::newRow("preedit, then its commit")
        << u"ab"_s << 1 << QStringList{u"\u306b||0|0"_s, u"\u306b\u307b||0|0"_s, u"|\u65e5|0|0"_s};
    QTest::newRow("commit replacing the character before")
        << u"abc"_s << 2 << QStringList{u"|\u00e9|-1|1"_s};
    QTest::newRow("preedit given up") << u"ab"_s << 2 << QStringList{u"x||0|0"_s, u"||0|0"_s};
    QTest::newRow("commit over a selection") << u"abcd"_s << -1 << QStringList{u"|z|0|0"_s};
    QTest::newRow("undo after typing and a commit")
        << u"ab"_s << 2 << QStringList{u"xy"_s, u"|\u65e5|0|0"_s, u"[Ctrl+Z]"_s};
    QTest::newRow("undo after a commit and typing")
        << u"ab"_s << 2 << QStringList{u"|\u65e5|0|0"_s, u"xy"_s, u"[Ctrl+Z]"_s};
    QTest::newRow("preedit over a selection, given up")
        << u"abcd"_s << -1 << QStringList{u"x||0|0"_s, u"||0|0"_s};
    QTest::newRow("preedit over a selection, then its commit")
        << u"abcd"_s << -1 << QStringList{u"x||0|0"_s, u"|y|0|0"_s};
}

// Input methods: the preedit is shown, not put in the text; the commit goes in as the text box
// takes it.
void tst_TextView::inputMethod() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QStringList, events);
    Pair pair;
    pair.box.setText(text);
    pair.view.setText(text);
    if (caret >= 0) {
        QTextCursor cursor = pair.box.textCursor();
        cursor.setPosition(caret);
        pair.box.setTextCursor(cursor);
        pair.view.setCaret(caret);
    } else {
        pair.box.selectAll();
        // The caret comes first and the anchor second. For "abcd" this selects "bcd" with the
        // caret at 4, and the box's cursor gets the same by moving to 1 and then to the end with
        // the anchor kept.
        pair.view.setCaret(text.size(), 1);
        QTextCursor cursor = pair.box.textCursor();
        cursor.setPosition(1);
        cursor.setPosition(int(text.size()), QTextCursor::KeepAnchor);
        pair.box.setTextCursor(cursor);
    }
    for (QWidget* target : {static_cast<QWidget*>(&pair.box), static_cast<QWidget*>(&pair.view)}) {
        for (const QString& e : events) {
            // A bar marks an input method event, so keys given here cannot contain one.
            if (!e.contains(u'|')) {
                press(target, e);
                continue;
            }
            // Empty parts are kept, so "||0|0" still gives four: no preedit, no commit and two
            // zeros. This is the event that ends a preedit without a result.
            const QStringList parts = e.split(u'|');
            QList<QInputMethodEvent::Attribute> attributes;
            // Puts the caret behind the preedit's last unit; the length of 1 makes it visible.
            attributes << QInputMethodEvent::Attribute(QInputMethodEvent::Cursor,
                                                       int(parts[0].size()), 1, {});
            QInputMethodEvent event(parts[0], attributes);
            event.setCommitString(parts[1], parts[2].toInt(), parts[3].toInt());
            QApplication::sendEvent(target, &event);
        }
    }
    QCOMPARE(
        state(pair.view.text(), pair.view.caret(), pair.view.anchor()),
        state(pair.box.text(), pair.box.textCursor().position(), pair.box.textCursor().anchor()));
    const QRect caretBox = pair.view.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    QVERIFY(pair.view.rect().contains(caretBox.center()));
    // An input method reads these two as the context for its next commit. The position counts
    // within the surrounding text, so the two answers are only useful if they agree with each
    // other, and both are compared.
    QCOMPARE(pair.view.inputMethodQuery(Qt::ImSurroundingText).toString(),
             pair.box.inputMethodQuery(Qt::ImSurroundingText).toString());
    QCOMPARE(pair.view.inputMethodQuery(Qt::ImCursorPosition).toInt(),
             pair.box.inputMethodQuery(Qt::ImCursorPosition).toInt());
}

void tst_TextView::pixels_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from"); // the selection
    QTest::addColumn<int>("to");
    QTest::newRow("lines") << u"one two\nthree\n\nfour"_s << 0 << 0;
    QTest::newRow("wrapped words")
        << u"one two three four five six seven eight nine ten eleven twelve"_s << 0 << 0;
    // With no space among its 120 letters, the word can only be broken between letters.
    QTest::newRow("a long word broken anywhere") << QString(120, u'w') << 0 << 0;
    QTest::newRow("tabs") << u"a\tb\tc\n\td"_s << 0 << 0;
    // Offsets 4 to 10 cover "two", the break at 7 and "th", so the row also compares how a
    // selected break is painted.
    QTest::newRow("a selection over a break") << u"one two\nthree"_s << 4 << 10;
    QTest::newRow("right to left, marks, emoji")
        << u"\u05e9\u05dc\u05d5\u05dd abc\ne\u0301\u0915\u093f \U0001F469\u200D\U0001F4BB"_s << 0
        << 0;
}

// On the same text, the view shows the same pixels as the text box.
void tst_TextView::pixels() {
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, to);
    Pair pair;
    pair.box.setText(text);
    pair.view.setText(text);
    QTextCursor cursor = pair.box.textCursor();
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    pair.box.setTextCursor(cursor);
    pair.view.setCaret(to, from);
    // Both widgets get the same colours, so a difference in the images comes from how the text is
    // laid out or drawn.
    for (QAbstractScrollArea* area : {static_cast<QAbstractScrollArea*>(&pair.box),
                                      static_cast<QAbstractScrollArea*>(&pair.view)}) {
        QPalette palette = area->palette();
        palette.setColor(QPalette::Text, QColor(128, 128, 128));
        palette.setColor(QPalette::Base, Qt::white);
        area->setPalette(palette);
        area->clearFocus(); // no caret, which blinks
    }
    const QImage box = pair.box.viewport()->grab().toImage();
    const QImage view = pair.view.viewport()->grab().toImage();
    // The images are saved before the check, because a failing QVERIFY2 returns from the function
    // at once.
    if (box != view) {
        box.save(QDir::temp().filePath(u"text_box.png"_s));
        view.save(QDir::temp().filePath(u"text_view.png"_s));
    }
    QVERIFY2(box == view, "saved as text_box.png and text_view.png in the temporary folder");
}

void tst_TextView::contextMenu_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("steps");
    QTest::newRow("empty") << u""_s << u""_s;
    QTest::newRow("text, nothing selected") << u"ab"_s << u""_s;
    QTest::newRow("a selection, an edit to undo") << u"ab"_s << u"x[Shift+Left]"_s;
    // The typed x is taken back, so the text is as before but there is an edit to redo.
    QTest::newRow("an edit to redo") << u"ab"_s << u"x[Ctrl+Z]"_s;
}

// The context menu has the text box's items, enabled as the box enables them.
void tst_TextView::contextMenu() {
    QFETCH(QString, text);
    QFETCH(QString, steps);
    Pair pair;
    // Whether Paste is enabled depends on the clipboard, so it is given text first and does not
    // depend on what an earlier test left.
    QGuiApplication::clipboard()->setText(u"on the clipboard"_s);
    const auto items = [&](QWidget* area, QMenu* (*menuOf)(QWidget*)) {
        area->setFocus();
        press(area, steps);
        // The caller owns the menu it is handed, so it is deleted when the items have been read.
        const std::unique_ptr<QMenu> menu(menuOf(area));
        QStringList shown;
        // An action's text may carry its shortcut behind a tab. Only the part before the tab is
        // kept, so labels and enabled states are compared but shortcuts are not.
        for (const QAction* action : menu->actions())
            shown << (action->isSeparator() ? u"-"_s
                                            : action->text().section(u'\t', 0, 0) +
                                                  (action->isEnabled() ? u""_s : u" (off)"_s));
        return shown;
    };
    pair.box.setText(text);
    pair.view.setText(text);
    const QStringList box = items(&pair.box, [](QWidget* w) {
        return static_cast<forms::PlainTextBox*>(w)->createStandardContextMenu();
    });
    QCOMPARE(
        items(&pair.view,
              [](QWidget* w) { return static_cast<forms::TextView*>(w)->createContextMenu(); }),
        box);
}

// The main window keeps a copy of the text by applying each change as Change reports it.
void tst_TextView::mirror() {
    forms::TextView view;
    view.resize(200, 120);
    view.show();
    QString copy;
    int changes = 0, reported = 0;
    // The signal is handled directly, in the same thread, so the copy is up to date as soon as a
    // call that edits the view returns.
    QObject::connect(&view, &forms::TextView::Change, &view, [&] {
        ++changes;
        // One signal may stand for several changes, so they are taken until none is left. Each
        // position refers to the text after the changes before it; skipping one or changing their
        // order would put later text in the wrong place.
        while (const std::optional<forms::TextChange> change = view.takeChange()) {
            ++reported;
            // A removed length that reaches beyond the copy's end is cut to what is there.
            const qsizetype removed = std::min(change->removed, copy.size() - change->position);
            copy.replace(change->position, removed, change->inserted);
        }
    });
    view.setText(u"first line\r\nsecond\rthird"_s);
    // The literal has only '\n', so the change must report the text after its breaks were
    // converted and not as it was passed in.
    QCOMPARE(copy, u"first line\nsecond\nthird"_s);
    press(&view, u"[Ctrl+End]x[Return]y[Ctrl+Home][Delete][Shift+Down][Backspace]z[Ctrl+Z]"_s);
    QCOMPARE(copy, view.text());
    view.setSelText(u"a\r\nb"_s);
    QCOMPARE(copy, view.text());
    QVERIFY(view.text().contains(u"a\nb"_s));
    view.setText(QString());
    QCOMPARE(copy, QString());
    press(&view, u"[Ctrl+Z]"_s); // emptying is undoable
    QCOMPARE(view.text(), copy);
    // Without this the comparison above would also hold if the undo had done nothing, as both
    // texts would be empty.
    QVERIFY(!copy.isEmpty());

    // A text the copy was read into first is handed over as it is: Change, but nothing to copy
    // back, not even the whole text.
    copy = u"read elsewhere"_s;
    changes = reported = 0;
    view.setStore(forms::TextStore(u"read elsewhere"), true);
    QCOMPARE(changes, 1);
    QCOMPARE(reported, 0);
    QCOMPARE(view.text(), copy);
    // These two edits are again reported as small changes: one character added at the end, one
    // removed at 0. Their positions fit only because the copy already held the same text as the
    // store.
    press(&view, u"[Ctrl+End]![Ctrl+Home][Delete]"_s);
    QCOMPARE(copy, u"ead elsewhere!"_s);
    QCOMPARE(view.text(), copy);
}

// A text of many lines: the caret's moves to the end and back scroll it into view, and the
// scroll bar spans the lines.
void tst_TextView::largeText() {
    forms::TextView view;
    view.resize(200, 120);
    view.show();
    QString text;
    for (int i = 0; i < 100'000; ++i)
        text += u"line %1 with a few words to wrap at the width of the view\n"_s.arg(i);
    view.setText(text);
    QCOMPARE(view.verticalScrollBar()->minimum(), 0);
    // The bar counts lines of the text, not pixels or wrapped rows. The bound is a little under
    // 100,000 because the last screenful needs no scrolling of its own.
    QVERIFY(view.verticalScrollBar()->maximum() > 99'990);
    press(&view, u"[Ctrl+End]"_s);
    QCOMPARE(view.caret(), text.size());
    QVERIFY(view.topLine() > 99'990);
    QCOMPARE(view.verticalScrollBar()->value(), view.topLine());
    press(&view, u"x[Ctrl+Home]"_s);
    QCOMPARE(view.topLine(), 0);
    QCOMPARE(view.text().size(), text.size() + 1);
    // Scrolling by the bar leaves the caret at offset 0, far out of view, which sets up the next
    // step.
    view.verticalScrollBar()->setValue(50'000);
    QCOMPARE(view.topLine(), 50'000);
    press(&view, u"[PgDown]"_s); // the caret, at the start, comes into view
    QVERIFY(view.topLine() < 10);
}

// What a screen reader sees: the named area, its text and caret, and edits through it. The events
// for edits and moves go out only while a screen reader listens, which none does here.
void tst_TextView::accessibility() {
    forms::TextView view;
    view.setAccessibleName(u"Document text"_s);
    view.resize(200, 120);
    view.show();
    view.setText(u"one two\nthree"_s);
    // Qt keeps and owns the interface, so the test does not delete it.
    QAccessibleInterface* area = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(area);
    QCOMPARE(area->role(), QAccessible::EditableText);
    QCOMPARE(area->text(QAccessible::Name), u"Document text"_s);
    QVERIFY(area->state().multiLine && area->state().editable);
    QAccessibleTextInterface* text = area->textInterface();
    QAccessibleEditableTextInterface* editable = area->editableTextInterface();
    QVERIFY(text && editable);
    // Seven characters, the break and five more: the break counts as one, so these offsets agree
    // with the view's own.
    QCOMPARE(text->characterCount(), 13);
    QCOMPARE(text->text(4, 7), u"two"_s);
    const QRect rect = text->characterRect(0);
    QVERIFY(rect.isValid());
    // Goes from an offset to a rectangle and back. Both calls use screen coordinates, so an error
    // in only one of the conversions would show here.
    QCOMPARE(text->offsetAtPoint(rect.center()), 0);

    editable->insertText(0, u">"_s);
    QCOMPARE(view.text(), u">one two\nthree"_s);
    // The first argument is the selection's index. The inserted ">" has moved "one" to offsets 1
    // to 4, the end not included, and the caret is left at that end.
    text->setSelection(0, 1, 4);
    QCOMPARE(view.selText(), u"one"_s);
    QCOMPARE(text->cursorPosition(), 4);
}

// Creates the application object the widgets need and runs the slots. The moc output is included
// below because a class with Q_OBJECT that is defined in a .cpp file needs it in the same file.
QTEST_MAIN(tst_TextView)
#include "tst_text_view.moc"
