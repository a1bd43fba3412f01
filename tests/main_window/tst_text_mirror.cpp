// The document buffer must hold the text area's text after every change, however it was made.
#include "buffer_text.h"
#include "main_form.h"

#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// QTest::keyClicks() takes Latin-1 only; a key event may carry any text, as an input method's does.
void type(QWidget* widget, const QString& text) {
    // Goes by UTF-16 unit, so a character outside the BMP would arrive as two key events, one for
    // each surrogate. The rows of typing_data() stay within the BMP.
    for (QChar c : text) {
        // A line break is a key command and needs the real Return key. Other characters go out as
        // Key_unknown, so only the event's text can produce them.
        if (c == u'\n')
            QTest::keyClick(widget, Qt::Key_Return);
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

} // namespace

// Each test changes Text1 in one way (setText(), keys, setSelText(), undo and redo) and then
// compares both Text1 and bufferText() with the expected text. Checking the two against a literal,
// where there is one, also catches a change that leaves them equal but wrong.
class tst_TextMirror : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void setText_data();
    void setText();
    void typing_data();
    void typing();
    void setSelText_data();
    void setSelText();
    void undoRedo();
    void lineBreakForms_data();
    void lineBreakForms();

private:
    // Set anew by init() for each row; cleanup() unloads the form, so it must not be used after
    // that.
    MainForm* form = nullptr;
};

void tst_TextMirror::init() {
    form = &forms::instance<MainForm>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    // Puts the caret keys, typing and undo shortcuts where a user's would go.
    form->Text1->setFocus();
}

void tst_TextMirror::cleanup() {
    form->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_TextMirror::setText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown"); // with every line break as '\n'
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("one line") << u"abc"_s << u"abc"_s;
    QTest::newRow("lines") << u"one\ntwo\n\nfour"_s << u"one\ntwo\n\nfour"_s;
    // The break leaves an empty last line, which must not be lost.
    QTest::newRow("trailing line break") << u"line\n"_s << u"line\n"_s;
    QTest::newRow("only line breaks") << u"\n\n\n"_s << u"\n\n\n"_s;
    QTest::newRow("non-ASCII") << u"Grüße, Ελληνικά, 日本語"_s << u"Grüße, Ελληνικά, 日本語"_s;
    QTest::newRow("emoji outside the BMP") << u"a😀b\n🎉"_s << u"a😀b\n🎉"_s;
    // QTextDocument::toPlainText() turns a no-break space into an ordinary one, so text read that
    // way would fail this row.
    QTest::newRow("no-break space kept") << u"a\u00a0b"_s << u"a\u00a0b"_s;
    QTest::newRow("tab") << u"a\tb"_s << u"a\tb"_s;
    // CRLF counts as one break and a lone CR as one too: three breaks in all, the last at the end.
    QTest::newRow("CRLF and CR") << u"a\r\nb\rc\r\n"_s << u"a\nb\nc\n"_s;
    QTest::newRow("Unicode line and paragraph separators") << u"a\u2028b\u2029c"_s << u"a\nb\nc"_s;
    // QTextDocument marks the start and end of a frame with U+FDD0 and U+FDD1. Coming in as text,
    // they have to read as line breaks in both places.
    QTest::newRow("the document's frame marks") << u"a\ufdd0b\ufdd1c"_s << u"a\nb\nc"_s;
}

void tst_TextMirror::setText() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    // Starting from other text makes the "empty" row a real change and shows that setText()
    // replaces instead of adding.
    form->Text1->setText(u"something before"_s);
    form->Text1->setText(text);
    QCOMPARE(form->Text1->text(), shown);
    QCOMPARE(bufferText(*form), shown);
}

void tst_TextMirror::typing_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("after");
    QTest::newRow("into empty") << QString() << 0 << u"abc"_s << u"abc"_s;
    QTest::newRow("at the end") << u"ab"_s << 2 << u"c"_s << u"abc"_s;
    QTest::newRow("in the middle") << u"ac"_s << 1 << u"b"_s << u"abc"_s;
    QTest::newRow("a line break") << u"ab"_s << 1 << u"\n"_s << u"a\nb"_s;
    QTest::newRow("non-ASCII") << u"x"_s << 1 << u"äß€"_s << u"xäß€"_s;
}

void tst_TextMirror::typing() {
    QFETCH(QString, before);
    QFETCH(int, caret);
    QFETCH(QString, keys);
    QFETCH(QString, after);

    form->Text1->setText(before);
    form->Text1->setCaret(caret);
    type(form->Text1, keys);
    QCOMPARE(form->Text1->text(), after);
    QCOMPARE(bufferText(*form), after);

    // Removes text in both directions. For "in the middle", "abc" with the caret after b becomes
    // "ac", then Home and Delete leave "c". The result differs by row, so only the agreement of
    // the two texts is checked.
    QTest::keyClick(form->Text1, Qt::Key_Backspace);
    QTest::keyClick(form->Text1, Qt::Key_Home);
    QTest::keyClick(form->Text1, Qt::Key_Delete);
    QCOMPARE(bufferText(*form), form->Text1->text());
}

void tst_TextMirror::setSelText_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("inserted");
    QTest::addColumn<QString>("after");
    QTest::newRow("insert at the caret") << u"ac"_s << 1 << 1 << u"b"_s << u"abc"_s;
    QTest::newRow("replace a selection") << u"a--c"_s << 1 << 3 << u"b"_s << u"abc"_s;
    QTest::newRow("delete a selection") << u"abc"_s << 0 << 2 << QString() << u"c"_s;
    // Offsets 2 to 9 cover "e\ntwo\nt", leaving "on" and "hree" with the new break between them.
    QTest::newRow("across lines") << u"one\ntwo\nthree"_s << 2 << 9 << u"\n"_s << u"on\nhree"_s;
    QTest::newRow("everything away") << u"one\ntwo"_s << 0 << 7 << QString() << QString();
    QTest::newRow("lines in") << u"ad"_s << 1 << 1 << u"b\nc\n"_s << u"ab\nc\nd"_s;
    QTest::newRow("CRLF becomes one break")
        << u"ad"_s << 1 << 1 << u"b\r\nc\rx"_s << u"ab\nc\nxd"_s;
    // Each emoji takes two UTF-16 units, so 2 to 4 selects exactly the second one.
    QTest::newRow("emoji over emoji") << u"😀😀"_s << 2 << 4 << u"🎉"_s << u"😀🎉"_s;
}

void tst_TextMirror::setSelText() {
    QFETCH(QString, before);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, inserted);
    QFETCH(QString, after);

    form->Text1->setText(before);
    // setCaret() takes the position first and the anchor second, the reverse of the table's
    // columns.
    form->Text1->setCaret(position, anchor);
    const QString selected = before.mid(qMin(anchor, position), qAbs(position - anchor));
    // Line breaks in the selection must read as '\n'; QTextCursor::selectedText() would give
    // U+2029 for them.
    QCOMPARE(form->Text1->selText(), selected);

    form->Text1->setSelText(inserted);
    QCOMPARE(form->Text1->text(), after);
    QCOMPARE(bufferText(*form), after);
    QCOMPARE(form->Text1->selText(), QString());
}

void tst_TextMirror::undoRedo() {
    form->Text1->setText(QString());
    QTest::keyClicks(form->Text1, u"hello world"_s);
    QTest::keyClick(form->Text1, Qt::Key_Return);
    QTest::keyClicks(form->Text1, u"second"_s);
    const QString typed = form->Text1->text();

    QTest::keySequence(form->Text1, QKeySequence::Undo);
    // How much one undo takes back is left open; whatever it is, the buffer must follow.
    QCOMPARE(bufferText(*form), form->Text1->text());
    QTest::keySequence(form->Text1, QKeySequence::Undo);
    QCOMPARE(bufferText(*form), form->Text1->text());
    // Without this, an undo that did nothing would pass every other check here.
    QVERIFY(form->Text1->text() != typed);
    QTest::keySequence(form->Text1, QKeySequence::Redo);
    QTest::keySequence(form->Text1, QKeySequence::Redo);
    QCOMPARE(form->Text1->text(), typed);
    QCOMPARE(bufferText(*form), typed);
}

void tst_TextMirror::lineBreakForms_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
    // Qt's text editing inserts a line separator, U+2028, for Shift+Return rather than a new
    // paragraph. It still has to read as '\n'.
    QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    QTest::newRow("Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void tst_TextMirror::lineBreakForms() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    form->Text1->setText(u"ab"_s);
    form->Text1->setCaret(1);
    QTest::keyClick(form->Text1, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(form->Text1->text(), u"a\nb"_s);
    QCOMPARE(bufferText(*form), u"a\nb"_s);
}

QTEST_MAIN(tst_TextMirror)
#include "tst_text_mirror.moc"
