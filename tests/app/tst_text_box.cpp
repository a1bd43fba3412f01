// The text area (a form's TextBox, the text view) shows what a QPlainTextEdit of the same size,
// font and colours shows, pixel for pixel, after whatever edit: words wrapped at the width, and
// words longer than a line broken anywhere. A line of any length comes through whole, however it
// breaks, without laying out more than what is shown.
#include "text_view.h"

#include <QPlainTextEdit>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The view and a bare QPlainTextEdit side by side, set up alike.
struct Pair {
    forms::TextView view;
    QPlainTextEdit bare;

    Pair() {
        for (QAbstractScrollArea* area :
             {static_cast<QAbstractScrollArea*>(&view), static_cast<QAbstractScrollArea*>(&bare)}) {
            area->setFixedSize(385, 208);
            area->setFrameShape(QFrame::NoFrame);
            area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            QPalette palette = area->palette();
            palette.setColor(QPalette::Text, QColor(128, 128, 128));
            palette.setColor(QPalette::Base, Qt::white);
            area->setPalette(palette);
            area->show();
        }
    }

    // Both at the start, or with the caret's screen line at the top (scrolled up to from the
    // end, as both then scroll alike), without a caret (it blinks): the same pixels?
    bool showsTheSame(const char* name, bool atCaret = false) {
        const int at = atCaret ? int(view.caret()) : 0;
        if (atCaret) {
            view.setCaret(view.length());
            bare.moveCursor(QTextCursor::End);
            QCoreApplication::processEvents();
        }
        view.setCaret(at);
        QTextCursor cursor = bare.textCursor();
        cursor.setPosition(at);
        bare.setTextCursor(cursor);
        // Typing shows a caret even without the focus: a focus going away hides it.
        for (QWidget* area : {static_cast<QWidget*>(&view), static_cast<QWidget*>(&bare)}) {
            QFocusEvent out(QEvent::FocusOut);
            QCoreApplication::sendEvent(area, &out);
        }
        QCoreApplication::processEvents(); // laid out and painted
        const QImage a = view.viewport()->grab().toImage();
        const QImage b = bare.viewport()->grab().toImage();
        if (a == b)
            return true;
        a.save(QDir::temp().filePath(name + u"_view.png"_s));
        b.save(QDir::temp().filePath(name + u"_bare.png"_s));
        return false;
    }
};

void type(QWidget* widget, const QString& keys) {
    for (const QChar c : keys) {
        if (c == u'\n')
            QTest::keyClick(widget, Qt::Key_Return);
        else if (c == u'\b')
            QTest::keyClick(widget, Qt::Key_Backspace);
        else
            QTest::keyClick(widget, c.toLatin1());
    }
}

// `count` words of `length` letters, each followed by `gap`.
QString words(qsizetype count, qsizetype length, QChar gap = u' ') {
    QString text;
    for (qsizetype i = 0; i < count; ++i)
        text += QString(length, u'x') + gap;
    return text;
}

} // namespace

class tst_TextBox : public QObject {
    Q_OBJECT
private slots:
    void layoutAsPlainTextEdit_data();
    void layoutAsPlainTextEdit();
    void wrap_data();
    void wrap();
};

void tst_TextBox::layoutAsPlainTextEdit_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("keys"); // '\n' Return, '\b' Backspace
    QTest::addColumn<bool>("atCaret"); // shown where the caret is, not from the start
    const QString lines = u"a short line\nanother line of words\nthird\n"_s.repeated(20);
    const QString longLine = u"words that go on past the edge of the box "_s.repeated(6);
    QTest::newRow("typing until the line wraps") << lines << 0 << u"more words and more"_s << false;
    QTest::newRow("typing in the middle")
        << lines << int(lines.size() / 2) << u"xyz xyz xyz"_s << false;
    QTest::newRow("typing at the end") << lines << int(lines.size()) << u"the last line"_s << false;
    QTest::newRow("deleting until it unwraps")
        << longLine + u"\n"_s + lines << 60 << QString(40, u'\b') << false;
    QTest::newRow("splitting and joining lines") << lines << 5 << u"\n\n\b x\n"_s << false;
    QTest::newRow("a long line set, then typed into")
        << longLine.repeated(10) << 3 << u"abc"_s << false;
    QTest::newRow("empty") << QString() << 0 << u"one\ntwo"_s << false;
    // A line this long is laid out in pieces of about 2,000 characters: it wraps as one line
    // across their edges all the same.
    const QString pieces = longLine.repeated(20);
    QTest::newRow("a line of words seen at a piece's edge") << pieces << 2100 << u""_s << true;
    QTest::newRow("typing across a piece's edge")
        << pieces << 2030 << u"abc defgh ijk lmnop qrs tuv\b\b"_s << true;
    QTest::newRow("deleting back over a piece's edge")
        << pieces << 2070 << QString(60, u'\b') << true;
    QTest::newRow("a line of words seen at its second piece's edge")
        << pieces << 4200 << u"x"_s << true;
}

void tst_TextBox::layoutAsPlainTextEdit() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, keys);
    QFETCH(bool, atCaret);
    Pair pair;
    QVERIFY(QTest::qWaitForWindowExposed(&pair.view));
    QVERIFY(QTest::qWaitForWindowExposed(&pair.bare));
    pair.view.setText(text);
    pair.bare.setPlainText(text);
    pair.view.setCaret(caret);
    QTextCursor cursor = pair.bare.textCursor();
    cursor.setPosition(caret);
    pair.bare.setTextCursor(cursor);
    type(&pair.view, keys);
    type(&pair.bare, keys);
    QCOMPARE(pair.view.text(), pair.bare.toPlainText());
    QVERIFY2(pair.showsTheSame(QTest::currentDataTag(), atCaret),
             "saved as *_view.png and *_bare.png in the temporary folder");
}

void tst_TextBox::wrap_data() {
    QTest::addColumn<QString>("set");   // the text set first
    QTest::addColumn<QString>("typed"); // then inserted at the end, as a paste does
    QTest::newRow("prose wraps at word boundaries") << words(100'000, 5) << u""_s;
    QTest::newRow("a 1,000,000-character line without spaces breaks anywhere")
        << QString(1'000'000, u'x') << u""_s;
    QTest::newRow("a 1,000,000-character line of short words wraps at boundaries")
        << words(200'000, 4) << u""_s;
    QTest::newRow("a line of 9,000-character words") << words(3, 9'000) << u""_s;
    QTest::newRow("many lines of one such word each") << words(20, 9'000, u'\n') << u""_s;
    QTest::newRow("no-break spaces join words into one") << words(3'000, 9, QChar::Nbsp) << u""_s;
    QTest::newRow("a long word pasted into prose") << words(10, 5) << QString(200'000, u'x');
    QTest::newRow("a long line pasted after a line break")
        << u"short\n"_s << QString(200'000, u'x');
    QTest::newRow("prose pasted into prose") << words(10, 5) << words(10'000, 7);
}

// What is shown of a long line is what a QPlainTextEdit shows of its first few thousand
// characters (which it lays out in good time: more would take it minutes).
void tst_TextBox::wrap() {
    QFETCH(QString, set);
    QFETCH(QString, typed);
    Pair pair;
    QVERIFY(QTest::qWaitForWindowExposed(&pair.view));
    pair.view.setText(set);
    pair.view.setCaret(pair.view.length());
    pair.view.setSelText(typed);
    QCOMPARE(pair.view.text().size(), set.size() + typed.size());
    QVERIFY(pair.view.text() == set + typed);

    pair.bare.setPlainText((set + typed).left(3'000));
    QVERIFY2(pair.showsTheSame(QTest::currentDataTag()),
             "saved as *_view.png and *_bare.png in the temporary folder");
}

QTEST_MAIN(tst_TextBox)
#include "tst_text_box.moc"
