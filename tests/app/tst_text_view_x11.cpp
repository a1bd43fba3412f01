// The text view's X primary selection against another program: xclip reads what a selection
// offers, after whatever the view did with its text since, and offers what a middle click pastes.
#include "deadline.h"
#include "large_text.h"
#include "text_view.h"

#include <QClipboard>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Answering another client takes a round of our own event loop: every wait processes events.
const int timeoutMs = deadlineMs(15000);

// Every failure comes back as text in parentheses, so the caller's QCOMPARE shows it in place of
// the expected selection.
QByteArray readPrimary() {
    QProcess xclip;
    xclip.start(u"xclip"_s, {u"-o"_s, u"-selection"_s, u"primary"_s});
    // A blocking waitForFinished() would starve the view when it owns the selection: xclip would
    // wait for an answer that this process could not give.
    if (!xclip.waitForStarted() ||
        !QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, timeoutMs))
        return "(xclip did not finish)";
    if (xclip.exitCode() != 0)
        return "(xclip failed: " + xclip.readAllStandardError() + ")";
    return xclip.readAllStandardOutput();
}

} // namespace

class tst_TextViewX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void selectionReachesAnotherProgram_data();
    void selectionReachesAnotherProgram();
    void middleClickPastesAnotherProgramsSelection();
};

void tst_TextViewX11::initTestCase() {
    // Under another platform plugin the clipboard would not be the X server's, and xclip could not
    // see it. A failure here keeps the other tests from running.
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    QVERIFY2(!QStandardPaths::findExecutable(u"xclip"_s).isEmpty(), "xclip is not installed");
}

void tst_TextViewX11::selectionReachesAnotherProgram_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("length"); // selected with Shift+Right; -1: Ctrl+A
    // What is done next: keys, a new text, the view closed; "inside", "start" and "end"
    // type at that place.
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("read");

    // The word beta takes up 6 to 9, so four presses of Shift+Right from caret 6 select it and
    // stop before the line break at 10.
    const QString text = u"alpha beta\ngamma"_s;
    QTest::newRow("a selection") << text << 6 << 4 << QString() << u"beta"_s;
    QTest::newRow("then deleted") << text << 6 << 4 << u"delete"_s << u"beta"_s;
    QTest::newRow("then typed over") << text << 6 << 4 << u"type"_s << u"beta"_s;
    QTest::newRow("then typed into") << text << 6 << 4 << u"inside"_s << u"beta"_s;
    // Typing xyz moves beta from 6 to 9; four characters read at the old place would be "ha b".
    QTest::newRow("then typed before it") << text << 6 << 4 << u"start"_s << u"beta"_s;
    QTest::newRow("then typed after it") << text << 0 << 5 << u"end"_s << u"alpha"_s;
    QTest::newRow("all") << text << 0 << -1 << QString() << text;
    QTest::newRow("all, then deleted") << text << 0 << -1 << u"delete"_s << text;
    QTest::newRow("all, deleted, undone, typed into")
        << text << 0 << -1 << u"delete undo start"_s << text;
    // The loop splits this in two: "set" replaces the text, and "text" matches no step.
    QTest::newRow("all, then a new text") << text << 0 << -1 << u"set text"_s << text;
    QTest::newRow("all, then the view closed") << text << 0 << -1 << u"close"_s << text;
    const QString large = largeText();
    QTest::newRow("all of a large text, then deleted") << large << 0 << -1 << u"delete"_s << large;
}

void tst_TextViewX11::selectionReachesAnotherProgram() {
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, length);
    QFETCH(QString, after);
    QFETCH(QString, read);

    // Held by pointer so that the close step can destroy the view before its selection is read.
    // The pointer is null from then on, so close must be a row's last step.
    auto view = std::make_unique<forms::TextView>();
    view->resize(300, 200);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    view->setText(text);
    if (length < 0) {
        QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    } else {
        view->setCaret(from);
        for (int i = 0; i < length; ++i)
            QTest::keyClick(view.get(), Qt::Key_Right, Qt::ShiftModifier);
    }
    // An empty string gives no steps, and the selection is read straight away.
    for (const QString& step : after.split(u' ', Qt::SkipEmptyParts)) {
        if (step == u"delete")
            QTest::keyClick(view.get(), Qt::Key_Delete);
        else if (step == u"undo")
            QTest::keyClick(view.get(), Qt::Key_Z, Qt::ControlModifier);
        else if (step == u"type")
            QTest::keyClicks(view.get(), u"xyz"_s);
        else if (step == u"inside")
            view->setCaret(from + 1);
        else if (step == u"start")
            view->setCaret(0);
        else if (step == u"end")
            view->setCaret(view->length());
        else if (step == u"set")
            view->setText(u"other"_s);
        else if (step == u"close")
            view.reset();
        // The three place names only move the caret above; the typing they share is here. For
        // "inside" with from at 6 the caret is at 7, which makes the word bxyzeta.
        if (step == u"inside" || step == u"start" || step == u"end")
            QTest::keyClicks(view.get(), u"xyz"_s);
    }
    QCOMPARE(QString::fromUtf8(readPrimary()), read);
}

void tst_TextViewX11::middleClickPastesAnotherProgramsSelection() {
    forms::TextView view;
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setText(u"ad"_s);
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier); // the view owns the selection first

    QProcess offering;
    // With -quiet xclip stays in the foreground. Otherwise it forks and the started process ends,
    // so its state would not tell when the selection is lost.
    offering.start(u"xclip"_s, {u"-i"_s, u"-quiet"_s, u"-selection"_s, u"primary"_s});
    QVERIFY(offering.waitForStarted());
    offering.write("Grüße\n😀");
    // xclip reads its input to the end before it offers anything, so the channel has to be closed.
    offering.closeWriteChannel();
    // Until xclip has taken over, the selection is still the view's own "ad", and a middle click
    // would paste that.
    QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::clipboard()->ownsSelection(), timeoutMs);

    // Below the text: the click puts the caret at its end.
    QTest::mouseClick(view.viewport(), Qt::MiddleButton, {}, QPoint(100, 150));
    QCOMPARE(view.text(), u"adGrüße\n😀"_s);

    // xclip ends once another client owns the selection.
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    if (!QTest::qWaitFor([&] { return offering.state() == QProcess::NotRunning; }, timeoutMs)) {
        // QFAIL returns from the test, so the process is ended first and not left running for the
        // QProcess destructor.
        offering.kill();
        offering.waitForFinished();
        QFAIL("xclip kept the selection after the view took it");
    }
}

QTEST_MAIN(tst_TextViewX11)
#include "tst_text_view_x11.moc"
