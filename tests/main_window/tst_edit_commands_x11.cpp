// The Edit commands against another program on a real X server: xclip reads what Cut and Copy
// put on the CLIPBOARD selection, and offers what Paste takes from it.
#include "buffer_text.h"
#include "deadline.h"
#include "large_text.h"
#include "main_form.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Answering another client's request for the selection takes a round of our own event loop,
// so every wait here processes events instead of blocking.
const int timeoutMs = deadlineMs(15000);

// Takes the anchor first, as the data rows list it, while setCaret() wants the caret position
// first. The anchor may lie after the position, which gives a selection made backwards.
void select(forms::TextView* view, int anchor, int position) {
    view->setCaret(position, anchor);
}

// Gives a paste row something on the clipboard that holds no text. The buffer writes straight into
// the byte array, so it has to be open before save() is called.
QByteArray pngBytes() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// QtTest runs init() and cleanup() around each data row, so a row starts with a newly fetched form
// and no xclip left from the row before.
class tst_EditCommandsX11 : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void cutAndCopyReachAnotherProgram_data();
    void cutAndCopyReachAnotherProgram();
    void pasteFromAnotherProgram_data();
    void pasteFromAnotherProgram();

private:
    // Set by init() and valid only until cleanup() unloads the form.
    MainForm* form = nullptr;
    std::unique_ptr<QProcess> offering; // an xclip serving the clipboard, reaped in cleanup()
};

void tst_EditCommandsX11::initTestCase() {
    // On another platform plugin the clipboard would not be the X selection that xclip talks to. A
    // failure here keeps the test functions from running.
    QCOMPARE(QGuiApplication::platformName(), u"xcb"_s);
    QVERIFY2(!QStandardPaths::findExecutable(u"xclip"_s).isEmpty(), "xclip is not installed");
}

void tst_EditCommandsX11::init() {
    form = &forms::instance<MainForm>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
}

void tst_EditCommandsX11::cleanup() {
    form->Unload();
    // Deferred deletions normally wait for an event loop; sending them now carries out the pending
    // ones before the next init() asks for the form.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    form = nullptr;

    if (offering) {
        // xclip ends once another client owns the selection.
        QGuiApplication::clipboard()->setText(QString());
        if (!QTest::qWaitFor([&] { return offering->state() == QProcess::NotRunning; },
                             timeoutMs)) {
            // The process must be dead before its QProcess is destroyed. QFAIL returns from here,
            // so the pointer is not reset and the next paste row replaces it.
            offering->kill();
            offering->waitForFinished();
            QFAIL("xclip kept the clipboard after the test took it");
        }
        offering.reset();
    }
}

void tst_EditCommandsX11::cutAndCopyReachAnotherProgram_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("text");
    // Anchor and position count UTF-16 units, so an emoji outside the basic plane takes two.
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QString>("textAfter");

    QTest::newRow("Copy one line")
        << u"Copy"_s << u"hello world"_s << 6 << 11 << "world"_ba << u"hello world"_s;
    QTest::newRow("Copy lines with an empty one and a trailing break")
        << u"Copy"_s << u"one\n\ntwo\nthree"_s << 0 << 9 << "one\n\ntwo\n"_ba
        << u"one\n\ntwo\nthree"_s;
    // The 25 units are 21 up to the last space and two for each emoji. The literal is split after
    // \x9f because a hex escape would otherwise take in the following letter e.
    QTest::newRow("Copy non-ASCII and emoji as UTF-8")
        << u"Copy"_s << u"Grüße, Ελληνικά, 日本語 😀🎉"_s << 0 << 25
        << "Gr\xc3\xbc\xc3\x9f"
           "e, \xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba"
           "\xce\xac, \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e \xf0\x9f\x98\x80\xf0\x9f\x8e\x89"_ba
        << u"Grüße, Ελληνικά, 日本語 😀🎉"_s;
    QTest::newRow("Copy with nothing selected offers empty text")
        << u"Copy"_s << u"hello"_s << 2 << 2 << QByteArray() << u"hello"_s;
    // Units 5 to 19 run from the Z to the ß. The breaks on either side stay, which leaves an empty
    // line between the two words.
    QTest::newRow("Cut lines with non-ASCII")
        << u"Cut"_s << u"keep\nZeile ä\nzwei ß\nkeep"_s << 5 << 19
        << "Zeile \xc3\xa4\nzwei \xc3\x9f"_ba << u"keep\n\nkeep"_s;
    const QString large = largeText();
    QTest::newRow("Copy a large text")
        << u"Copy"_s << large << 0 << int(large.size()) << large.toUtf8() << large;
    QTest::newRow("Cut an emoji and a tab")
        << u"Cut"_s << u"a\t😀b"_s << 1 << 4 << "\t\xf0\x9f\x98\x80"_ba << u"ab"_s;
}

void tst_EditCommandsX11::cutAndCopyReachAnotherProgram() {
    QFETCH(QString, command);
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QByteArray, read);
    QFETCH(QString, textAfter);

    form->Text1->setText(text);
    select(form->Text1, anchor, position);
    (command == u"Cut"_s ? form->mnuEditCut : form->mnuEditCopy)->trigger();
    QCOMPARE(form->Text1->text(), textAfter);
    QCOMPARE(bufferText(*form), textAfter);

    QProcess xclip;
    xclip.start(u"xclip"_s, {u"-o"_s, u"-selection"_s, u"clipboard"_s});
    QVERIFY(xclip.waitForStarted());
    // xclip gets its data by asking this process, which answers from its event loop. A blocking
    // waitForFinished() would leave that request unanswered until it timed out.
    QVERIFY(QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, timeoutMs));
    // Checked before the exit code, so that a failure shows what xclip said.
    QCOMPARE(xclip.readAllStandardError(), QByteArray());
    QCOMPARE(xclip.exitCode(), 0);
    QCOMPARE(xclip.readAllStandardOutput(), read);
}

void tst_EditCommandsX11::pasteFromAnotherProgram_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QByteArray>("offered");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("textAfter");

    const QString utf8 = u"UTF8_STRING"_s;
    QTest::newRow("one line at the caret") << utf8 << "bc"_ba << u"ad"_s << 1 << 1 << u"abcd"_s;
    // Anchor 3 and position 1 select the two dashes backwards; the paste must replace them just as
    // for a forward selection.
    QTest::newRow("over a selection") << utf8 << "bc"_ba << u"a--d"_s << 3 << 1 << u"abcd"_s;
    QTest::newRow("lines at the caret")
        << utf8 << "one\ntwo\n\n"_ba << u"[]"_s << 1 << 1 << u"[one\ntwo\n\n]"_s;
    QTest::newRow("CRLF lines with non-ASCII over a selection")
        << utf8 << "Zeile \xc3\xa4\r\nzwei \xc3\x9f\r\n\xe2\x82\xac"_ba << u"x--y"_s << 1 << 3
        << u"xZeile ä\nzwei ß\n€y"_s;
    QTest::newRow("CR line breaks") << utf8 << "a\rb\r"_ba << QString() << 0 << 0 << u"a\nb\n"_s;
    QTest::newRow("emoji over emoji")
        << utf8 << "\xf0\x9f\x8e\x89"_ba << u"😀😀"_s << 2 << 4 << u"😀🎉"_s;
    const QString large = largeText();
    QTest::newRow("a large text") << utf8 << large.toUtf8() << u"ad"_s << 1 << 1
                                  << u"a"_s + large + u"d"_s;
    // STRING is Latin-1 by X convention: the bytes fc and df must arrive as ü and ß, not be read
    // as broken UTF-8.
    QTest::newRow("only Latin-1 text, from an older program")
        << u"STRING"_s << "gr\xfc\xdf"_ba << u"ad"_s << 1 << 1 << u"agr\u00fc\u00dfd"_s;
    QTest::newRow("only UTF-8 text under its MIME type")
        << u"text/plain;charset=utf-8"_s << "gr\xc3\xbc\xc3\x9f \xe2\x82\xac"_ba << u"ad"_s << 1
        << 1 << u"agrüß €d"_s;
    // With no text to insert, the selected "bc" still goes, leaving "ad".
    QTest::newRow("only an image over a selection removes it")
        << u"image/png"_s << pngBytes() << u"abcd"_s << 1 << 3 << u"ad"_s;
    QTest::newRow("only an image at the caret inserts nothing")
        << u"image/png"_s << pngBytes() << u"abcd"_s << 2 << 2 << u"abcd"_s;
}

void tst_EditCommandsX11::pasteFromAnotherProgram() {
    QFETCH(QString, target);
    QFETCH(QByteArray, offered);
    QFETCH(QString, text);
    QFETCH(int, anchor);
    QFETCH(int, position);
    QFETCH(QString, textAfter);

    // Given another program that owns the clipboard
    offering = std::make_unique<QProcess>();
    // With -quiet xclip stays in the foreground; otherwise it would carry on in a background
    // process that this QProcess could neither watch nor kill.
    offering->start(u"xclip"_s,
                    {u"-i"_s, u"-quiet"_s, u"-selection"_s, u"clipboard"_s, u"-t"_s, target});
    QVERIFY(offering->waitForStarted());
    offering->write(offered);
    // xclip reads its input to the end before it offers it, so the channel must be closed.
    offering->closeWriteChannel();
    // Qt shows the X targets for text as text/plain.
    const QString format = target.contains(u'/') ? target : u"text/plain"_s;

    // Both conditions are needed: text that this program put on the clipboard in an earlier row
    // would also show as text/plain, so the format alone does not prove that xclip has taken over.
    QTRY_VERIFY_WITH_TIMEOUT(
        !QGuiApplication::clipboard()->ownsClipboard() &&
            QGuiApplication::clipboard()->mimeData()->formats().contains(format),
        timeoutMs);

    // When Paste is chosen with this text and selection
    form->Text1->setText(text);
    select(form->Text1, anchor, position);
    form->mnuEditPaste->trigger();

    // Then
    QCOMPARE(form->Text1->text(), textAfter);
    // The document buffer is compared as well as the text area, since a paste has to reach both.
    QCOMPARE(bufferText(*form), textAfter);
    QCOMPARE(form->Text1->selText(), QString());
    QCOMPARE(offering->state(), QProcess::Running); // it still served the clipboard
}

// Supplies main(). The class is declared in a .cpp file, so its moc output has to be included by
// hand, after the class.
QTEST_MAIN(tst_EditCommandsX11)
#include "tst_edit_commands_x11.moc"
