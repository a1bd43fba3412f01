// Memory that runs out, or a call that throws, in the middle of an edit or a save: the program
// goes on, the user is told, the text shown is kept, and the file on disk is as it was. The
// failures are injected: while a case asks, every allocation through operator new of at least
// a megabyte throws std::bad_alloc (the buffer's text is such an allocation, and so is the text
// area's own storage of a large text; Qt's strings are not), but for the first few a case spares.
#include "buffer_text.h"
#include "document.h"
#include "failing_new.h"
#include "file_io.h"
#include "main_form.h"
#include "message_box.h"

#include <QAction>
#include <QClipboard>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdlib>
#include <new>
#include <system_error>

using namespace Qt::Literals::StringLiterals;

namespace {

// Allocations of a megabyte or more fail while one of these lives, but for the first `spared`.
struct ShortOfMemory : test_support::ShortOfMemory {
    explicit ShortOfMemory(int spared = 0)
        : test_support::ShortOfMemory(std::size_t{1} << 20, spared) {}
};

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

// A write that throws, as a library call may (std::random_device when it finds no source).
ssize_t throwingWrite(int, const void*, std::size_t) {
    throw std::system_error(std::make_error_code(std::errc::no_such_device),
                            "random_device could not be read");
}

int fsyncNothing(int) {
    return 0;
}

} // namespace

class tst_FailedAllocation : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void failedMirror_data();
    void failedMirror();
    void failedEdit_data();
    void failedEdit();
    void saveThatThrows_data();
    void saveThatThrows();

private:
    MainForm* form = nullptr;
    QStringList messages;
    QTemporaryDir folder;
};

void tst_FailedAllocation::init() {
    QVERIFY(folder.isValid());
    form = &forms::instance<MainForm>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    messages.clear();
    forms::setMessageSink([this](const QString& prompt) { messages << prompt; });
    forms::setQuestionSink([](const QString&) { return true; });
}

void tst_FailedAllocation::cleanup() {
    forms::setMessageSink({});
    forms::setQuestionSink({});
    form->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A large paste that the buffer has no memory to take in: the text area keeps it, and the buffer
// takes the whole text in again at the next change, or at the next save once there is memory.
void tst_FailedAllocation::failedMirror_data() {
    QTest::addColumn<QString>("then");        // "type" a key or "save", with memory back
    QTest::addColumn<bool>("saveWhileShort"); // a Save first, still short of memory
    QTest::newRow("a key brings the buffer level") << u"type"_s << false;
    QTest::newRow("a save brings the buffer level") << u"save"_s << false;
    QTest::newRow("a save still short of memory fails, the next one saves") << u"save"_s << true;
}

void tst_FailedAllocation::failedMirror() {
    QFETCH(QString, then);
    QFETCH(bool, saveWhileShort);
    const QString path = folder.filePath(u"doc.rtf"_s);
    QFile::remove(path);
    form->CommonDialog1.setChooser([&](const forms::FileDialogRequest&) { return path; });
    form->Text1->setText(u"start "_s);
    form->Text1->setCaret(form->Text1->length());
    const QString pasted = QString(1 << 20, u'p') + u"\nend"_s;
    QGuiApplication::clipboard()->setText(pasted);
    {
        // The text area's storage grows to take the paste in; the buffer's copy finds no room.
        const ShortOfMemory short_(1);
        form->mnuEditPaste->trigger();
        QCoreApplication::processEvents(); // the message comes once the edit has unwound
        QCOMPARE(form->Text1->text(), u"start "_s + pasted);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(u"not enough memory to keep a copy of the last change"_s),
                 qPrintable(messages[0]));
        if (saveWhileShort) {
            form->mnuSaveAs->trigger();
            QCOMPARE(messages.size(), 2);
            QVERIFY2(messages[1].startsWith(u"The document could not be saved.\n"_s + path +
                                            u": Not enough memory"_s),
                     qPrintable(messages[1]));
            QVERIFY(!QFile::exists(path));
        }
    }
    messages.clear();
    if (then == u"type")
        QTest::keyClicks(form->Text1, u"!"_s);
    else
        form->mnuSaveAs->trigger();
    QCOMPARE(messages, QStringList());
    const QString expected = u"start "_s + pasted + (then == u"type" ? u"!"_s : u""_s);
    QCOMPARE(form->Text1->text(), expected);
    QCOMPARE(bufferText(*form), expected);
    if (then == u"save") {
        richtext::Document reader;
        QVERIFY(!reader.loadFile(QFile::encodeName(path).toStdString()));
        QCOMPARE(QString::fromStdU16String(richtext::toString(reader.text())), expected);
    }
}

// A large paste that the text area itself has no memory to take in: the text stays as it was, the
// user is told, and the buffer still follows the next edit.
void tst_FailedAllocation::failedEdit_data() {
    QTest::addColumn<bool>("byMenu"); // Edit > Paste, or the text area's own Ctrl+V
    QTest::addColumn<QString>("message");
    QTest::newRow("Edit > Paste")
        << true << u"The text could not be pasted.\nThere was not enough memory."_s;
    QTest::newRow("Ctrl+V") << false << u"There was not enough memory for that edit."_s;
}

void tst_FailedAllocation::failedEdit() {
    QFETCH(bool, byMenu);
    QFETCH(QString, message);
    form->Text1->setText(u"start "_s);
    form->Text1->setCaret(form->Text1->length());
    QGuiApplication::clipboard()->setText(QString(1 << 20, u'p'));
    {
        // The text area's storage takes its room a block at a time.
        const test_support::ShortOfMemory short_(sizeof(char16_t) *
                                                 forms::TextUnits::blockCapacity);
        if (byMenu)
            form->mnuEditPaste->trigger();
        else
            QTest::keyClick(form->Text1, Qt::Key_V, Qt::ControlModifier);
        QCoreApplication::processEvents(); // the message comes once the edit has unwound
    }
    QCOMPARE(form->Text1->text(), u"start "_s);
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(message), qPrintable(messages[0]));
    messages.clear();
    QTest::keyClicks(form->Text1, u"!"_s);
    QCOMPARE(messages, QStringList());
    QCOMPARE(form->Text1->text(), u"start !"_s);
    QCOMPARE(bufferText(*form), u"start !"_s);
}

// A save that fails by an exception, over an existing file and to a new one: a message, the text
// kept, the old file as it was, and the next save goes through.
void tst_FailedAllocation::saveThatThrows_data() {
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("outOfMemory"); // or a call that throws
    QTest::newRow("a call throws, over a file") << true << false;
    QTest::newRow("a call throws, a new file") << false << false;
    QTest::newRow("memory runs out, over a file") << true << true;
}

void tst_FailedAllocation::saveThatThrows() {
    QFETCH(bool, existing);
    QFETCH(bool, outOfMemory);
    const QString path = folder.filePath(u"saved.rtf"_s);
    QFile::remove(path);
    if (existing) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old text\n");
    }
    const QByteArray before = contents(path);
    form->CommonDialog1.setChooser([&](const forms::FileDialogRequest&) { return path; });
    // Large enough for its RTF to need a block of a megabyte.
    const QString text = u"new text\n"_s.repeated(200'000);
    form->Text1->setText(text);

    const richtext::SaveCalls throwing{throwingWrite, fsyncNothing};
    if (outOfMemory) {
        const ShortOfMemory short_;
        form->mnuFileSave->trigger();
    } else {
        form->RichTextBox1.useSaveCalls(&throwing);
        form->mnuFileSave->trigger();
        form->RichTextBox1.useSaveCalls(nullptr);
    }
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith(
                 u"The document could not be saved.\n"_s + path + u": "_s +
                 (outOfMemory ? u"Not enough memory"_s : u"random_device could not be read"_s)),
             qPrintable(messages[0]));
    QCOMPARE(contents(path), before);
    QCOMPARE(form->Text1->text(), text);
    QCOMPARE(form->Status->caption(), QString()); // not marked saved

    messages.clear();
    form->mnuFileSave->trigger();
    QCOMPARE(messages, QStringList());
    richtext::Document reader;
    QVERIFY(!reader.loadFile(QFile::encodeName(path).toStdString()));
    QCOMPARE(QString::fromStdU16String(richtext::toString(reader.text())), text);
}

QTEST_MAIN(tst_FailedAllocation)
#include "tst_failed_allocation.moc"
