// The text box lays its lines out itself (a large document must not be searched for its widest
// line on every key): what it shows must still be what a QPlainTextEdit shows, line for line,
// after whatever edit, and its scroll bar must still span the whole text. A line of words longer
// than the box breaks anywhere once breaking it at word boundaries would grow with the square of
// its words, and comes through whole.
#include "text_box.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;

namespace {

// The box and a bare QPlainTextEdit side by side, the same size and font.
struct Pair {
    forms::TextBox box;
    QPlainTextEdit bare;

    Pair() {
        for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(&box), &bare}) {
            edit->setFixedSize(200, 120);
            edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            edit->show();
        }
    }
};

QString scrollRange(const QPlainTextEdit& edit) {
    return u"scroll range %1..%2 at %3, lines %4"_s.arg(edit.verticalScrollBar()->minimum())
        .arg(edit.verticalScrollBar()->maximum())
        .arg(edit.verticalScrollBar()->value())
        .arg(edit.document()->lineCount());
}

// Every block's lines: where each begins and its place.
QStringList layoutOf(QPlainTextEdit& edit) {
    QStringList lines;
    for (QTextBlock block = edit.document()->firstBlock(); block.isValid(); block = block.next()) {
        const QRectF box = edit.document()->documentLayout()->blockBoundingRect(block);
        QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines << u"block %1 (%2 high) line at %3: %4 chars at %5,%6"_s.arg(block.blockNumber())
                         .arg(box.height())
                         .arg(line.textStart())
                         .arg(line.textLength())
                         .arg(line.x())
                         .arg(line.y());
        }
    }
    return lines;
}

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

enum class Wrap { WordBoundary, Anywhere };

Wrap wrapOf(const forms::TextBox& box) {
    return box.wordWrapMode() == QTextOption::WrapAnywhere ? Wrap::Anywhere : Wrap::WordBoundary;
}

// `count` words of `length` letters, each followed by `gap`.
QString words(qsizetype count, qsizetype length, QChar gap = u' ') {
    QString text;
    for (qsizetype i = 0; i < count; ++i)
        text += QString(length, u'x') + gap;
    return text;
}

} // namespace

Q_DECLARE_METATYPE(Wrap)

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
    const QString lines = u"a short line\nanother line of words\nthird\n"_s.repeated(20);
    const QString longLine = u"words that go on past the edge of the box "_s.repeated(6);
    QTest::newRow("typing until the line wraps") << lines << 0 << u"more words and more"_s;
    QTest::newRow("typing in the middle") << lines << int(lines.size() / 2) << u"xyz xyz xyz"_s;
    QTest::newRow("typing at the end") << lines << int(lines.size()) << u"the last line"_s;
    QTest::newRow("deleting until it unwraps")
        << longLine + u"\n"_s + lines << 60 << QString(40, u'\b');
    QTest::newRow("splitting and joining lines") << lines << 5 << u"\n\n\b x\n"_s;
    QTest::newRow("a long line set, then typed into") << longLine.repeated(10) << 3 << u"abc"_s;
    QTest::newRow("empty") << QString() << 0 << u"one\ntwo"_s;
}

void tst_TextBox::layoutAsPlainTextEdit() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, keys);
    Pair pair;
    QVERIFY(QTest::qWaitForWindowExposed(&pair.box));
    QVERIFY(QTest::qWaitForWindowExposed(&pair.bare));
    pair.box.setText(text);
    pair.bare.setPlainText(text);
    for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(&pair.box), &pair.bare}) {
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(caret);
        edit->setTextCursor(cursor);
        type(edit, keys);
        QCoreApplication::processEvents(); // painted, and the scroll bar told of the new size
    }
    QCOMPARE(pair.box.toPlainText(), pair.bare.toPlainText());
    QCOMPARE(scrollRange(pair.box), scrollRange(pair.bare));
    QCOMPARE(layoutOf(pair.box), layoutOf(pair.bare));
    // Laying out the blocks no view had shown may add lines, which the scroll bar hears of.
    QCoreApplication::processEvents();
    QCOMPARE(scrollRange(pair.box), scrollRange(pair.bare));
    QCOMPARE(pair.box.cursorRect(), pair.bare.cursorRect());
}

void tst_TextBox::wrap_data() {
    QTest::addColumn<QString>("set");   // the text set first
    QTest::addColumn<QString>("typed"); // then inserted at the end, as a paste does
    QTest::addColumn<Wrap>("wrap");

    QTest::newRow("prose wraps at word boundaries")
        << words(100'000, 5) << u""_s << Wrap::WordBoundary;
    QTest::newRow("a 1,000,000-character line without spaces breaks anywhere")
        << QString(1'000'000, u'x') << u""_s << Wrap::Anywhere;
    QTest::newRow("a 1,000,000-character line of short words wraps at boundaries")
        << words(200'000, 4) << u""_s << Wrap::WordBoundary;
    QTest::newRow("a line of 9,000-character words, each cheap, breaks anywhere together")
        << words(3, 9'000) << u""_s << Wrap::Anywhere;
    QTest::newRow("many lines of one such word each wrap at boundaries")
        << words(20, 9'000, u'\n') << u""_s << Wrap::WordBoundary;
    QTest::newRow("no-break spaces join words into one")
        << words(3'000, 9, QChar::Nbsp) << u""_s << Wrap::Anywhere;
    QTest::newRow("a long word pasted into prose")
        << words(10, 5) << QString(200'000, u'x') << Wrap::Anywhere;
    QTest::newRow("a long line pasted after a line break")
        << u"short\n"_s << QString(200'000, u'x') << Wrap::Anywhere;
    QTest::newRow("prose pasted into prose")
        << words(10, 5) << words(10'000, 7) << Wrap::WordBoundary;
}

void tst_TextBox::wrap() {
    QFETCH(QString, set);
    QFETCH(QString, typed);
    QFETCH(Wrap, wrap);

    forms::TextBox box;
    box.resize(385, 208);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    box.setText(set);
    box.moveCursor(QTextCursor::End);
    box.setSelText(typed);
    QCoreApplication::processEvents(); // laid out and painted
    QCOMPARE(wrapOf(box), wrap);
    QCOMPARE(box.text().size(), set.size() + typed.size());
    QVERIFY(box.text() == set + typed);

    // A new text without long words wraps at word boundaries again.
    box.setText(u"two words"_s);
    QCOMPARE(wrapOf(box), Wrap::WordBoundary);
}

QTEST_MAIN(tst_TextBox)
#include "tst_text_box.moc"
