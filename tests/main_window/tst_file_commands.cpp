// The File commands against real files in a temporary folder, with the file dialog answered by a
// script and messages caught instead of shown. After every step the test reads back each file
// through a fresh document buffer and compares the window's caption and state labels.
#include "background_job.h"
#include "common_dialog.h"
#include "deadline.h"
#include "document.h"
#include "failure_advice.h"
#include "file_io.h"
#include "main_form.h"
#include "message_box.h"

#include <QAction>
#include <QDialog>
#include <QDirIterator>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <map>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

enum class Command { Type, New, Open, Save, SaveAs, Undo, Redo }; // the last two: keys in the text
enum class Dialog { None, Open, Save };

// One command and what must hold after it. Unset fields keep what the previous step expected,
// so a step that must change nothing lists nothing. In paths, %D stands for the folder.
struct Step {
    Command command{};
    QString choice{}; // the answer to the dialog, a path, "" to cancel; or the keys typed
    Dialog dialog = Dialog::None;
    std::optional<QString> text{};      // the text area's
    std::optional<QString> caption{};   // the window's
    std::optional<QString> status{};    // the saved marker
    std::optional<QString> filename{};  // the remembered path
    std::map<QString, QString> files{}; // documents written, by path, with their text
    QString message{};                  // the path a failure message must name
    QString advice{};                   // the sentence it ends with; none when empty
    bool fileSizeLimit = false;         // the write runs out of room
    bool diskFull = false;              // the write finds the disk full
    QString removeBefore{};             // a folder taken away before the command
    QString question{};                 // the one question asked before a file is replaced
    bool replace = true;                // its answer; No shows the dialog again, cancelled then
};

// Files in the folder before the first step: raw bytes by path; a path ending in '/' is a folder.
using Setup = std::map<QString, QByteArray>;

const QList<forms::FilterEntry> offeredFilter = {{u"Text Files (*.TXT)"_s, u"*.TXT"_s},
                                                 {u"All Files (*.*)"_s, u"*.*"_s}};

QString qstring(const std::u16string& text) {
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

std::string local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The text a fresh document buffer reads from the file, or why it cannot.
QString readBack(const QString& path) {
    richtext::Document reader;
    if (const auto error = reader.loadFile(local(path)))
        return u"(unreadable: "_s + QString::fromStdString(error->reason) + u')';
    return qstring(richtext::toString(reader.text()));
}

// The path of a file named `name` in `folder` that holds exactly `bytes`; empty if it cannot be
// written.
QString fileHolding(const QTemporaryDir& folder, const QString& name, const QByteArray& bytes) {
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

} // namespace

Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(FileAction)
Q_DECLARE_METATYPE(std::optional<QString>)

class tst_FileCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    // First: closing a form ends the program too, and once it has ended no event loop runs.
    void exitEndsAtOnceAskingNothing();
    void commands_data();
    void commands();
    void waitCursorWhileWorking_data();
    void waitCursorWhileWorking();
    void longWorkShowsProgressAndStops_data();
    void longWorkShowsProgressAndStops();
    void openShowsTextAndTellsWhatWasNotRead_data();
    void openShowsTextAndTellsWhatWasNotRead();
    void adviceForEachCause_data();
    void adviceForEachCause();

private:
    void run(Command command);

    MainForm* form = nullptr;
    QList<forms::FileDialogRequest> requests;
    QList<std::optional<QString>> answers;
    QStringList messages;
    QList<Qt::CursorShape> cursorsAtMessages; // the program's cursor as each message showed
    QStringList questions;
    bool replace = true; // the answer to each question
};

void tst_FileCommands::init() {
    form = &forms::instance<MainForm>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form));
    requests.clear();
    answers.clear();
    messages.clear();
    form->CommonDialog1.setChooser([this](const forms::FileDialogRequest& request) {
        requests.append(request);
        return answers.isEmpty() ? std::nullopt : answers.takeFirst();
    });
    forms::setMessageSink([this](const QString& prompt) {
        messages.append(prompt);
        cursorsAtMessages.append(QGuiApplication::overrideCursor()
                                     ? QGuiApplication::overrideCursor()->shape()
                                     : Qt::ArrowCursor);
    });
    cursorsAtMessages.clear();
    forms::setQuestionSink([this](const QString& question) {
        questions.append(question);
        return replace;
    });
}

void tst_FileCommands::cleanup() {
    forms::setMessageSink({});
    forms::setQuestionSink({});
    form->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    form = nullptr;
}

// As the user runs it: the menu item's Click, or keys typed at the end of the text.
void tst_FileCommands::run(Command command) {
    switch (command) {
    case Command::Type:
        break;
    case Command::New:
        form->mnuFileNew->trigger();
        break;
    case Command::Open:
        form->mnuFileOpen->trigger();
        break;
    case Command::Save:
        form->mnuFileSave->trigger();
        break;
    case Command::SaveAs:
        form->mnuSaveAs->trigger();
        break;
    case Command::Undo:
        QTest::keySequence(form->Text1, QKeySequence::Undo);
        break;
    case Command::Redo:
        QTest::keySequence(form->Text1, QKeySequence::Redo);
        break;
    }
}

void tst_FileCommands::commands_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QList<Step>>("steps");
    using C = Command;
    using D = Dialog;
    const QString rtfC = u"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 from {\\b c}\\par two}"_s;
    // The first Save, through the dialog, to `name` (most often a.txt): it writes the text there
    // and sets the marker.
    const auto firstSave = [](const QString& name, const QString& text) {
        return Step{.command = C::Save,
                    .choice = u"%D/"_s + name,
                    .dialog = D::Save,
                    .caption = u"NiMo - %D/"_s + name,
                    .status = u"saved"_s,
                    .filename = u"%D/"_s + name,
                    .files = {{name, text}}};
    };
    const auto firstSaveToA = [&](const QString& text) { return firstSave(u"a.txt"_s, text); };

    // Keys typed into an empty text.
    const auto typed = [](const QString& keys) {
        return Step{.command = C::Type, .choice = keys, .text = keys};
    };
    // A Save As through the dialog to `name`, which then holds `text`.
    const auto savedAs = [](const QString& name, const QString& text) {
        return Step{.command = C::SaveAs,
                    .choice = u"%D/"_s + name,
                    .dialog = D::Save,
                    .caption = u"NiMo - %D/"_s + name,
                    .files = {{name, text}}};
    };
    // The Open of c.txt through the dialog.
    const Step openC{.command = C::Open,
                     .choice = u"%D/c.txt"_s,
                     .dialog = D::Open,
                     .text = u"from c\ntwo"_s,
                     .caption = u"NiMo - %D/c.txt"_s};
    // Replacing a file asks first, once, saying what a document with formatting loses.
    const auto asked = [](Step step, const QString& question) {
        step.question = question;
        return step;
    };

    // Given as the edge cases and the state table of the File commands.
    QTest::newRow("first Save goes through the dialog and sets the marker")
        << Setup{}
        << QList<Step>{
               typed(u"abc"_s),
               firstSaveToA(u"abc"_s),
           };
    QTest::newRow("second Save rewrites the file without a dialog")
        << Setup{}
        << QList<Step>{
               typed(u"abc"_s),
               firstSaveToA(u"abc"_s),
               {.command = C::Type, .choice = u" def"_s, .text = u"abc def"_s},
               {.command = C::Save, .files = {{u"a.txt"_s, u"abc def"_s}}},
           };
    QTest::newRow("Save As after a Save writes there; a later Save the remembered file")
        << Setup{}
        << QList<Step>{
               typed(u"one"_s),
               firstSaveToA(u"one"_s),
               {.command = C::Type, .choice = u" two"_s, .text = u"one two"_s},
               savedAs(u"b.txt"_s, u"one two"_s),
               {.command = C::Type, .choice = u" three"_s, .text = u"one two three"_s},
               {.command = C::Save, .files = {{u"a.txt"_s, u"one two three"_s}}},
           };
    QTest::newRow("Open after a Save shows the file; a later Save writes the remembered file")
        << Setup{{u"c.txt"_s, rtfC.toLatin1()}}
        << QList<Step>{
               typed(u"mine"_s),
               firstSaveToA(u"mine"_s),
               openC,
               {.command = C::Save, .files = {{u"a.txt"_s, u"from c\ntwo"_s}}},
           };
    QTest::newRow("New after a Save empties the text; Save writes the empty text there")
        << Setup{}
        << QList<Step>{
               typed(u"abc"_s),
               firstSaveToA(u"abc"_s),
               {.command = C::New, .text = u""_s},
               {.command = C::Save, .files = {{u"a.txt"_s, u""_s}}},
           };
    QTest::newRow("Save As before any Save leaves the marker unset")
        << Setup{}
        << QList<Step>{
               typed(u"abc"_s),
               savedAs(u"b.txt"_s, u"abc"_s),
               firstSaveToA(u"abc"_s),
           };
    QTest::newRow("Open before any Save leaves the marker unset")
        << Setup{{u"c.txt"_s, rtfC.toLatin1()}}
        << QList<Step>{
               openC,
               {.command = C::Save,
                .choice = u"%D/c.txt"_s,
                .dialog = D::Save,
                .status = u"saved"_s,
                .filename = u"%D/c.txt"_s,
                .files = {{u"c.txt"_s, u"from c\ntwo"_s}},
                .question =
                    u"c.txt has formatting \u2014 bold text \u2014 that NiMo does not keep. "
                    u"Replace it with plain text?"_s},
           };
    QTest::newRow("New before any Save keeps the start caption")
        << Setup{}
        << QList<Step>{
               typed(u"abc"_s),
               {.command = C::New, .text = u""_s},
           };
    // New throws the text away without asking, so Ctrl+Z brings it back; Open replaces the
    // history with the document, as keeping a large one's predecessor would double the memory.
    QTest::newRow("New is undone with Ctrl+Z, the text back whole, and redone")
        << Setup{}
        << QList<Step>{
               typed(u"one two"_s),
               {.command = C::New, .text = u""_s},
               {.command = C::Undo, .text = u"one two"_s},
               {.command = C::Redo, .text = u""_s},
               {.command = C::Undo, .text = u"one two"_s},
               {.command = C::Type, .choice = u" three"_s, .text = u"one two three"_s},
           };
    QTest::newRow("New after Open is undone, and Save writes the text back")
        << Setup{{u"c.txt"_s, rtfC.toLatin1()}}
        << QList<Step>{
               openC,
               {.command = C::New, .text = u""_s},
               {.command = C::Undo, .text = u"from c\ntwo"_s},
               firstSaveToA(u"from c\ntwo"_s),
           };
    QTest::newRow("Open leaves nothing to undo") << Setup{{u"c.txt"_s, rtfC.toLatin1()}}
                                                 << QList<Step>{
                                                        typed(u"mine"_s),
                                                        {.command = C::New, .text = u""_s},
                                                        openC,
                                                        {.command = C::Undo},
                                                    };
    QTest::newRow("New of an empty text leaves nothing to undo")
        << Setup{}
        << QList<Step>{
               {.command = C::New, .text = u""_s},
               {.command = C::Undo},
           };
    QTest::newRow("a name with the title's placeholder [*] is shown as it is")
        << Setup{}
        << QList<Step>{
               typed(u"abc"_s),
               firstSave(u"a[*].txt"_s, u"abc"_s),
           };
    // Replacing a file asks first, once, saying what a document with formatting loses.
    const QString loses = u"a.txt has formatting \u2014 bold text \u2014 that NiMo does not keep. "
                          u"Replace it with plain text?"_s;
    QTest::newRow("Save over a formatted document says what it loses; a later Save asks nothing")
        << Setup{{u"a.txt"_s, rtfC.toLatin1()}}
        << QList<Step>{
               typed(u"new"_s),
               asked(firstSaveToA(u"new"_s), loses),
               {.command = C::Type, .choice = u"er"_s, .text = u"newer"_s},
               {.command = C::Save, .files = {{u"a.txt"_s, u"newer"_s}}},
           };
    QTest::newRow("No to the question writes nothing; the dialog shows again")
        << Setup{{u"a.txt"_s, rtfC.toLatin1()}}
        << QList<Step>{
               typed(u"new"_s),
               {.command = C::Save,
                .choice = u"%D/a.txt"_s,
                .dialog = D::Save,
                .question = loses,
                .replace = false},
               {.command = C::SaveAs,
                .choice = u"%D/a.txt"_s,
                .dialog = D::Save,
                .question = loses,
                .replace = false},
           };
    QTest::newRow("a copy of the old text that a killed save left is named by the next save")
        << Setup{{u"a.txt.nimo-k2j4h6g8f0.bak"_s, rtfC.toLatin1()}}
        << QList<Step>{
               typed(u"new"_s),
               {.command = C::Save,
                .choice = u"%D/a.txt"_s,
                .dialog = D::Save,
                .caption = u"NiMo - %D/a.txt"_s,
                .status = u"saved"_s,
                .filename = u"%D/a.txt"_s,
                .files = {{u"a.txt"_s, u"new"_s}},
                .message = u"%D/a.txt"_s},
           };
    QTest::newRow("a document this program wrote, or plain text, gets the usual question")
        << Setup{{u"a.txt"_s,
                  "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset0 "
                  "Arial;}}{\\*\\generator NiMo 1.0;}\\pard\\plain\\f0 old\\par\n}"},
                 {u"b.txt"_s, "plain {\\b text}"}}
        << QList<Step>{
               typed(u"new"_s),
               asked(firstSaveToA(u"new"_s), u"a.txt already exists. Replace it?"_s),
               asked(savedAs(u"b.txt"_s, u"new"_s), u"b.txt already exists. Replace it?"_s),
           };

    QTest::newRow("a formatted document after a BOM says what it loses, in a user's words")
        << Setup{{u"a.txt"_s, "\xef\xbb\xbf{\\rtf1\\paperw11906\\paperh16838 {\\v hidden} "
                              "{\\deleted gone}{\\revised added}\\par}"}}
        << QList<Step>{
               typed(u"new"_s),
               asked(firstSaveToA(u"new"_s),
                     u"a.txt has formatting \u2014 hidden text, page layout (page size), tracked "
                     u"changes \u2014 that NiMo does not keep. Replace it with plain text?"_s),
           };
    QTest::newRow("a document this program just wrote gets the usual question")
        << Setup{}
        << QList<Step>{
               typed(u"one {x} \\ two"_s),
               firstSaveToA(u"one {x} \\ two"_s),
               asked(savedAs(u"a.txt"_s, u"one {x} \\ two"_s),
                     u"a.txt already exists. Replace it?"_s),
           };

    // A cancelled dialog changes nothing at all.
    QTest::newRow("cancelled first Save: no file, no marker; the next Save asks again")
        << Setup{}
        << QList<Step>{
               typed(u"abc"_s),
               {.command = C::Save, .dialog = D::Save},
               firstSaveToA(u"abc"_s),
           };
    QTest::newRow("cancelled Save As and Open after a Save")
        << Setup{{u"c.txt"_s, rtfC.toLatin1()}}
        << QList<Step>{
               typed(u"abc"_s),
               firstSaveToA(u"abc"_s),
               {.command = C::Type, .choice = u"d"_s, .text = u"abcd"_s},
               {.command = C::SaveAs, .dialog = D::Save},
               {.command = C::Open, .dialog = D::Open},
           };
    QTest::newRow("cancelled Open and Save As before any Save")
        << Setup{}
        << QList<Step>{
               typed(u"abc"_s),
               {.command = C::Open, .dialog = D::Open},
               {.command = C::SaveAs, .dialog = D::Save},
           };

    // A file that cannot be read or written: a message names it, says what the user can do
    // where there is something to do, and nothing changes.
    const auto failed = [](Command command, const QString& path, const QString& advice = {}) {
        return Step{.command = command,
                    .choice = path,
                    .dialog = command == C::Open ? D::Open : D::Save,
                    .message = path,
                    .advice = advice};
    };
    // The same without a dialog: the Save to the remembered path.
    const auto failedSave = [](const QString& advice = {}) {
        return Step{.command = C::Save, .message = u"%D/a.txt"_s, .advice = advice};
    };
    const auto onFullDisk = [](Step step) {
        step.diskFull = true;
        return step;
    };
    const auto overSizeLimit = [](Step step) {
        step.fileSizeLimit = true;
        return step;
    };
    const QString diskFull =
        u"The disk is full: free some space, or use Save As to save on another disk."_s;
    const QString replaceA = u"a.txt already exists. Replace it?"_s;
    const QString longName = QString(300, u'n') + u".txt"_s;
    QTest::newRow("Open and Save As of a name too long")
        << Setup{}
        << QList<Step>{
               typed(u"keep"_s),
               failed(C::Open, u"%D/"_s + longName,
                      u"Choose a file with a shorter name or path."_s),
               failed(C::SaveAs, u"%D/"_s + longName,
                      u"Use Save As to give the file a shorter name."_s),
           };
    QTest::newRow("Open of a file gone missing")
        << Setup{} << QList<Step>{typed(u"keep"_s), failed(C::Open, u"%D/gone.txt"_s)};
    QTest::newRow("Open of a folder")
        << Setup{{u"sub/"_s, {}}}
        << QList<Step>{
               typed(u"keep"_s),
               failed(C::Open, u"%D/sub"_s, u"This is a folder: choose a file inside it."_s),
           };
    QTest::newRow("Open of a picture, which is no text")
        << Setup{{u"picture.txt"_s, QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x10", 20)}}
        << QList<Step>{typed(u"keep"_s), failed(C::Open, u"%D/picture.txt"_s)};
    QTest::newRow("first Save into a missing folder leaves the marker unset")
        << Setup{}
        << QList<Step>{
               typed(u"abc"_s),
               failed(C::Save, u"%D/missing/a.txt"_s),
               firstSaveToA(u"abc"_s),
           };
    QTest::newRow("Save As onto a folder")
        << Setup{{u"sub/"_s, {}}}
        << QList<Step>{
               typed(u"abc"_s),
               failed(C::SaveAs, u"%D/sub"_s,
                      u"A folder has this name: use Save As to choose another name."_s),
           };
    QTest::newRow("Save As into a file taken for a folder")
        << Setup{{u"plain"_s, "not a folder"}}
        << QList<Step>{typed(u"abc"_s), failed(C::SaveAs, u"%D/plain/a.txt"_s)};
    QTest::newRow("Save to the remembered path, its folder since removed")
        << Setup{{u"sub/"_s, {}}}
        << QList<Step>{
               typed(u"abc"_s),
               firstSave(u"sub/a.txt"_s, u"abc"_s),
               {.command = C::New, .text = u""_s},
               {.command = C::Save, .message = u"%D/sub/a.txt"_s, .removeBefore = u"sub"_s},
           };
    QTest::newRow("Save onto a full disk keeps the old file")
        << Setup{}
        << QList<Step>{
               typed(u"abc"_s),
               firstSaveToA(u"abc"_s),
               {.command = C::Type, .choice = u"def"_s, .text = u"abcdef"_s},
               onFullDisk(failedSave(diskFull)),
               asked(onFullDisk(failed(C::SaveAs, u"%D/a.txt"_s, diskFull)), replaceA),
           };
    QTest::newRow("Save that runs out of room keeps the old file")
        << Setup{}
        << QList<Step>{
               typed(u"abc"_s),
               firstSaveToA(u"abc"_s),
               {.command = C::Type,
                .choice = QString(200, u'x'),
                .text = u"abc"_s + QString(200, u'x')},
               overSizeLimit(failedSave()),
               asked(overSizeLimit(failed(C::SaveAs, u"%D/a.txt"_s)), replaceA),
           };
}

void tst_FileCommands::commands() {
    QFETCH(Setup, setup);
    QFETCH(QList<Step>, steps);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString dir = folder.path();
    const auto inFolder = [&](const QString& path) { return QString(path).replace(u"%D"_s, dir); };

    // Given the files of the row.
    std::map<QString, QString> expectedFiles; // what a fresh buffer reads from each
    for (const auto& [path, bytes] : setup) {
        if (path.endsWith(u'/')) {
            QVERIFY(QDir(dir).mkpath(path));
            continue;
        }
        QFile file(dir + u'/' + path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), bytes.size());
        file.close();
        expectedFiles[path] = readBack(file.fileName());
    }

    QString text, caption = u"  NiMO"_s, status, filename, lastChosen;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const QByteArray where = "after step " + QByteArray::number(i + 1);

        if (!step.removeBefore.isEmpty()) {
            QVERIFY(QDir(dir + u'/' + step.removeBefore).removeRecursively());
            std::erase_if(expectedFiles, [&](const auto& file) {
                return file.first.startsWith(step.removeBefore + u'/');
            });
        }

        // When the command runs.
        requests.clear();
        messages.clear();
        questions.clear();
        replace = step.replace;
        if (!step.choice.isEmpty() && step.command != Command::Type)
            answers = {inFolder(step.choice)};
        else if (step.dialog != Dialog::None)
            answers = {std::nullopt};
        if (step.command == Command::Type) {
            form->Text1->setCaret(form->Text1->length());
            QTest::keyClicks(form->Text1, step.choice);
        } else if (step.diskFull) {
            // A full disk cannot be had on demand, as root and in CI: the buffer's save is given
            // a write that finds no room.
            static const richtext::SaveCalls full{[](int, const void*, std::size_t) -> ssize_t {
                                                      errno = ENOSPC;
                                                      return -1;
                                                  },
                                                  &::fsync};
            form->RichTextBox1.useSaveCalls(&full);
            run(step.command);
            form->RichTextBox1.useSaveCalls(nullptr);
        } else if (step.fileSizeLimit) {
            rlimit old{};
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
            rlimit small = old;
            small.rlim_cur = 64;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
            const auto handler =
                std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead
            run(step.command);
            std::signal(SIGXFSZ, handler);
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &old), 0);
        } else {
            run(step.command);
        }

        // Then the dialog showed, with the filter and the last chosen file.
        if (step.dialog == Dialog::None) {
            QVERIFY2(requests.isEmpty(), where);
        } else {
            QVERIFY2(requests.size() == (step.replace ? 1 : 2), where);
            QCOMPARE(requests[0].kind, step.dialog == Dialog::Open
                                           ? forms::FileDialogRequest::Kind::Open
                                           : forms::FileDialogRequest::Kind::Save);
            QCOMPARE(requests[0].parent, form);
            QCOMPARE(requests[0].filter, offeredFilter);
            QCOMPARE(requests[0].fileName, lastChosen);
            if (!step.choice.isEmpty() && step.replace)
                lastChosen = inFolder(step.choice);
        }
        QVERIFY2(answers.isEmpty(), where);
        QCOMPARE(questions, step.question.isEmpty() ? QStringList{} : QStringList{step.question});

        // ...a failure was told, naming the file and the reason...
        if (step.message.isEmpty()) {
            QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        } else {
            QCOMPARE(messages.size(), 1);
            const QString named = inFolder(step.message) + u": "_s;
            QVERIFY2(messages[0].contains(named), qPrintable(messages[0]));
            QVERIFY2(messages[0].size() > messages[0].indexOf(named) + named.size(),
                     qPrintable(messages[0]));
            // ...and what the user can do about it, on a line of its own after the reason.
            const QStringList lines = messages[0].split(u'\n');
            QCOMPARE(lines.size(), step.advice.isEmpty() ? 2 : 3);
            if (!step.advice.isEmpty())
                QCOMPARE(lines.last(), step.advice);
        }

        // ...and the window and the folder hold what they should.
        text = step.text.value_or(text);
        caption = step.caption ? inFolder(*step.caption) : caption;
        status = step.status.value_or(status);
        filename = step.filename ? inFolder(*step.filename) : filename;
        QCOMPARE(form->Text1->text(), text);
        QCOMPARE(qstring(richtext::toString(form->RichTextBox1.text())), text);
        QCOMPARE(form->caption(), caption);
        QCOMPARE(form->windowHandle()->title(), caption); // what the title bar shows
        QCOMPARE(form->Status->caption(), status);
        QCOMPARE(form->Filename->caption(), filename);
        // The label cuts the path short; its tooltip and description give the whole of it.
        QCOMPARE(form->Filename->toolTip(), filename);
        QCOMPARE(form->Filename->accessibleDescription(), filename);
        QCOMPARE(form->Status->toolTip(),
                 status.isEmpty() ? QString() : u"Save writes to the path beside"_s);

        for (const auto& [path, written] : step.files)
            expectedFiles[path] = written;
        std::map<QString, QString> onDisk;
        QDirIterator files(dir, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            onDisk[QDir(dir).relativeFilePath(path)] = readBack(path);
        }
        QCOMPARE(onDisk, expectedFiles);
        for (const auto& [path, written] : step.files) {
            QFile file(dir + u'/' + path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY2(file.read(6) == "{\\rtf1",
                     qPrintable(path)); // written as RTF, whatever the name
        }
    }
}

// Records the program's cursor whenever the window is painted.
class PaintWatch : public QObject {
public:
    explicit PaintWatch(QWidget* window)
        : m_window(window) {
        window->installEventFilter(this);
    }
    ~PaintWatch() override { m_window->removeEventFilter(this); }
    QList<Qt::CursorShape> cursors;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_window && event->type() == QEvent::Paint)
            cursors.append(QGuiApplication::overrideCursor()
                               ? QGuiApplication::overrideCursor()->shape()
                               : Qt::ArrowCursor);
        return false;
    }

private:
    QWidget* m_window;
};

// An Open, Save or Save As paints the window anew under the wait cursor as the work begins, so
// that neither the closed dialog's remains nor the arrow stay on the screen. A failure is told with
// the ordinary cursor again, and none is left behind.
void tst_FileCommands::waitCursorWhileWorking_data() {
    QTest::addColumn<bool>("savedBefore");
    QTest::addColumn<Command>("command");
    QTest::addColumn<std::optional<QString>>("choice"); // the dialog's answer, if one shows
    QTest::addColumn<bool>("fails");
    using C = Command;
    const auto chosen = [](const char* name) { return std::optional(QString::fromUtf8(name)); };
    QTest::newRow("Open") << false << C::Open << chosen("doc.txt") << false;
    QTest::newRow("first Save") << false << C::Save << chosen("a.txt") << false;
    QTest::newRow("later Save, no dialog") << true << C::Save << std::optional<QString>() << false;
    QTest::newRow("Save As") << false << C::SaveAs << chosen("b.txt") << false;
    QTest::newRow("Open of a missing file") << false << C::Open << chosen("gone.txt") << true;
    QTest::newRow("Save into a missing folder") << false << C::Save << chosen("no/a.txt") << true;
    QTest::newRow("cancelled Save As") << false << C::SaveAs << chosen("") << false;
}

void tst_FileCommands::waitCursorWhileWorking() {
    QFETCH(bool, savedBefore);
    QFETCH(Command, command);
    QFETCH(std::optional<QString>, choice);
    QFETCH(bool, fails);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QFile document(folder.filePath(u"doc.txt"_s));
    QVERIFY(document.open(QIODevice::WriteOnly));
    document.write("{\\rtf1 some text}");
    document.close();
    QTest::keyClicks(form->Text1, u"abc"_s);
    if (savedBefore) {
        answers = {folder.filePath(u"first.txt"_s)};
        run(Command::Save);
        QVERIFY(messages.isEmpty());
    }

    QList<Qt::CursorShape> atChange; // the cursor as the text area takes in an opened text
    connect(form->Text1, &forms::TextView::Change, this, [&] {
        atChange.append(QGuiApplication::overrideCursor()
                            ? QGuiApplication::overrideCursor()->shape()
                            : Qt::ArrowCursor);
    });
    const PaintWatch paints(form);
    if (choice)
        answers = {choice->isEmpty() ? std::nullopt : std::optional(folder.filePath(*choice))};
    run(command);

    QVERIFY(answers.isEmpty());
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    if (choice && choice->isEmpty()) { // cancelled: nothing to wait for
        QCOMPARE(paints.cursors.count(Qt::WaitCursor), 0);
        return;
    }
    QVERIFY2(paints.cursors.contains(Qt::WaitCursor), "painted under the wait cursor");
    QCOMPARE(messages.size(), fails ? 1 : 0);
    QCOMPARE(cursorsAtMessages, fails ? QList{Qt::ArrowCursor} : QList<Qt::CursorShape>{});
    if (command == Command::Open && !fails)
        QCOMPARE(atChange, QList{Qt::WaitCursor});
}

// A long Open or Save runs beside the window: the event loop goes on (a timer ticks, the window
// repaints) and a modal window shows the progress with a Cancel button. Stopped there, by the
// button or Escape, the command changes nothing and tells nothing: text, buffer, caption, marker
// and remembered path, and every file in the folder byte for byte (no temporary left). Let run,
// it ends as a short one does, and so does an Open once its text has replaced the buffer's:
// Cancel is grey then, and Escape does nothing. The work is held at its first report (or there)
// until the test has acted.
void tst_FileCommands::longWorkShowsProgressAndStops_data() {
    QTest::addColumn<bool>("savedBefore");
    QTest::addColumn<Command>("command");
    QTest::addColumn<QString>("choice"); // the dialog's answer; none shows when empty
    QTest::addColumn<QString>("stop");   // "Escape", "Cancel", or "" to let it run; " late": held
                                         // once past stopping instead of at its first report
    using C = Command;
    QTest::newRow("Open, Escape") << false << C::Open << u"doc.txt"_s << u"Escape"_s;
    QTest::newRow("Open, Cancel") << false << C::Open << u"doc.txt"_s << u"Cancel"_s;
    QTest::newRow("Open, let run") << false << C::Open << u"doc.txt"_s << QString();
    // Once the buffer holds the new text, a stop could no longer leave things as they were.
    QTest::newRow("Open, Escape once the text is read")
        << false << C::Open << u"doc.txt"_s << u"Escape late"_s;
    QTest::newRow("first Save over a file, Escape")
        << false << C::Save << u"old.txt"_s << u"Escape"_s;
    QTest::newRow("first Save to a new file, Cancel")
        << false << C::Save << u"new.txt"_s << u"Cancel"_s;
    QTest::newRow("later Save, Cancel") << true << C::Save << QString() << u"Cancel"_s;
    QTest::newRow("Save As, Escape") << false << C::SaveAs << u"old.txt"_s << u"Escape"_s;
    QTest::newRow("Save As, let run") << false << C::SaveAs << u"new.txt"_s << QString();
}

void tst_FileCommands::longWorkShowsProgressAndStops() {
    QFETCH(bool, savedBefore);
    QFETCH(Command, command);
    QFETCH(QString, choice);
    QFETCH(QString, stop);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(!fileHolding(folder, u"doc.txt"_s, "{\\rtf1 opened text}").isEmpty());
    QTest::keyClicks(form->Text1, u"typed"_s);
    if (savedBefore) {
        answers = {folder.filePath(u"old.txt"_s)};
        run(Command::Save);
        QVERIFY(messages.isEmpty());
        QTest::keyClicks(form->Text1, u" more"_s);
    } else {
        QVERIFY(!fileHolding(folder, u"old.txt"_s, "old bytes\r\n").isEmpty());
    }
    const auto files = [&] {
        std::map<QString, QByteArray> found;
        for (QDirIterator it(folder.path(), QDir::Files | QDir::Hidden); it.hasNext();) {
            QFile file(it.next());
            found[it.fileName()] = file.open(QIODevice::ReadOnly) ? file.readAll() : "?";
        }
        return found;
    };
    const std::map<QString, QByteArray> filesBefore = files();
    const QString textBefore = form->Text1->text();
    const QString captionBefore = form->caption();
    const QString statusBefore = form->Status->caption();
    const QString filenameBefore = form->Filename->caption();

    // The work waits at its first report until the test lets it go.
    QSemaphore letGo;
    std::atomic<bool> held = false;
    const bool late = stop.endsWith(u" late"_s);
    forms::setJobStepHook([&](const forms::JobProgress& progress) {
        if ((!late || progress.isPastStopping()) && !held.exchange(true))
            letGo.acquire();
    });
    struct Seen {
        int ticks = 0;       // of a timer, while the work is held
        int paints = 0;      // of the window, while the work is held
        bool window = false; // the progress window, modal, with a Cancel button
    } seen;
    QTimer ticker;
    const QDeadlineTimer deadline(deadlineMs(20000));
    const PaintWatch paints(form);
    qsizetype paintsBefore = 0;
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (!held)
            return;
        if (seen.ticks++ == 0)
            paintsBefore = paints.cursors.size();
        form->update();
        auto* const window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!window && !deadline.hasExpired())
            return;
        ticker.stop();
        seen.paints = int(paints.cursors.size() - paintsBefore);
        QPushButton* const cancel = window ? window->findChild<QPushButton*>() : nullptr;
        seen.window = window && window->isVisible() && cancel && cancel->text() == u"Cancel"_s &&
                      cancel->isEnabled() != late;
        if (stop.startsWith(u"Escape"_s) && window)
            QTest::keyClick(window, Qt::Key_Escape);
        else if (stop == u"Cancel"_s && cancel)
            cancel->click();
        letGo.release();
    });
    ticker.start(10);
    if (!choice.isEmpty())
        answers = {folder.filePath(choice)};
    run(command);
    forms::setJobStepHook({});

    QVERIFY(held);
    QVERIFY(seen.window);
    QVERIFY(seen.ticks > 0);
    QVERIFY(seen.paints > 0);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
    if (stop.isEmpty() || late) {
        if (command == Command::Open) {
            QCOMPARE(form->Text1->text(), u"opened text"_s);
        } else {
            QCOMPARE(readBack(folder.filePath(choice)), textBefore);
            QCOMPARE(files().size(), filesBefore.size() + 1);
        }
        QCOMPARE(form->caption(), u"NiMo - "_s + folder.filePath(choice));
        return;
    }
    QCOMPARE(form->Text1->text(), textBefore);
    QCOMPARE(qstring(richtext::toString(form->RichTextBox1.text())), textBefore);
    QCOMPARE(form->caption(), captionBefore);
    QCOMPARE(form->Status->caption(), statusBefore);
    QCOMPARE(form->Filename->caption(), filenameBefore);
    QVERIFY(files() == filesBefore);
}

// Under "Text Files (*.TXT)" a plain text file can be chosen; it opens and shows its text. A
// document that opens with less than its file holds says so once, naming the file, how much could
// not be read and what a Save writes. A Save then writes exactly the text shown.
void tst_FileCommands::openShowsTextAndTellsWhatWasNotRead_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("told"); // what the one message says; none when empty

    QTest::newRow("Linux line breaks") << QByteArray("first line\nsecond {line}\n")
                                       << u"first line\nsecond {line}\n"_s << QStringList{};
    QTest::newRow("Windows line breaks") << QByteArray("first line\r\nsecond {line}\r\n")
                                         << u"first line\nsecond {line}\n"_s << QStringList{};
    QTest::newRow("old Mac line breaks")
        << QByteArray("first\rsecond") << u"first\nsecond"_s << QStringList{};
    // Laid out breaking anywhere; at word boundaries it would take minutes.
    QTest::newRow("a line of 1,000,000 characters without a space")
        << QByteArray(1'000'000, 'x') + "\nend" << QString(1'000'000, u'x') + u"\nend"_s
        << QStringList{};

    QTest::newRow("UTF-8 with one bad byte")
        << QByteArray("caf\xc3\xa9 \xff\n") << u"caf\u00E9 \u00FF\n"_s
        << QStringList{u"1 byte is not valid UTF-8 and was read as a Windows-1252 character"_s,
                       u"Saving will keep that character as shown"_s};
    QTest::newRow("UTF-8 with two Windows-1252 bytes")
        << QByteArray("Caf\xc3\xa9 menu\nM\xfcller and G\xf6tz paid.\n")
        << u"Caf\u00E9 menu\nM\u00FCller and G\u00F6tz paid.\n"_s
        << QStringList{u"another encoding"_s,
                       u"2 bytes are not valid UTF-8 and were read as Windows-1252 characters"_s,
                       u"Saving will keep those characters as shown"_s};
    QTest::newRow("UTF-8 with a cut sequence and a stray byte")
        << QByteArray("\xe2\x82\xac 5 caf\xc3\xa9 \xe2\x82 \x80")
        << u"\u20AC 5 caf\u00E9 \u00E2\u201A \u20AC"_s
        << QStringList{u"3 bytes are not valid UTF-8"_s};
    QTest::newRow("Windows-1252 is read as such, without a word")
        << QByteArray("caf\xe9 \x80") << u"caf\u00E9 \u20AC"_s << QStringList{};
    QTest::newRow("RTF cut short")
        << QByteArray("{\\rtf1 one\\par two") << u"one\ntwo"_s
        << QStringList{u"damaged or cut short: it stops after 18 bytes"_s,
                       u"Saving will keep only the text shown"_s};
    QTest::newRow("RTF closed early by a stray brace")
        << QByteArray("{\\rtf1 a}}b") << u"a"_s
        << QStringList{u"damaged: a closing brace at byte 8 of 11 ends it early"_s,
                       u"Saving will keep only the text shown"_s};
    QTest::newRow("RTF after a BOM")
        << QByteArray("\xef\xbb\xbf{\\rtf1 one\\par two}") << u"one\ntwo"_s << QStringList{};
    QTest::newRow("RTF after a blank line")
        << QByteArray("\r\n{\\rtf1 one\\par two}") << u"one\ntwo"_s << QStringList{};
    QTest::newRow("RTF followed by a DOS end-of-file byte")
        << QByteArray("{\\rtf1 one\\par two}\x1a") << u"one\ntwo"_s << QStringList{};
    QTest::newRow("RTF followed by one brace too many")
        << QByteArray("{\\rtf1 one\\par two}}\r\n") << u"one\ntwo"_s << QStringList{};
    QTest::newRow("RTF saved as UTF-16 text")
        << QByteArray::fromRawData("\xff\xfe{\0\\\0r\0t\0f\0 \0\xe9\0}\0", 18) << u"\u00E9"_s
        << QStringList{};
    QTest::newRow("UTF-32 text") << QByteArray::fromRawData("\xff\xfe\0\0"
                                                            "a\0\0\0\r\0\0\0\n\0\0\0\xe9\0\0\0",
                                                            20)
                                 << u"a\n\u00E9"_s << QStringList{};
}

void tst_FileCommands::openShowsTextAndTellsWhatWasNotRead() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QStringList, told);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = fileHolding(folder, u"notes.TXT"_s, bytes);
    QVERIFY(!path.isEmpty());

    answers = {path};
    form->mnuFileOpen->trigger();

    QCOMPARE(form->Text1->text(), text);
    QCOMPARE(qstring(richtext::toString(form->RichTextBox1.text())), text);
    QCOMPARE(form->caption(), u"NiMo - "_s + path);
    if (told.isEmpty()) {
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
    } else {
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].contains(path + u": "_s), qPrintable(messages[0]));
        for (const QString& part : told)
            QVERIFY2(messages[0].contains(part), qPrintable(messages[0]));
    }

    messages.clear();
    const QString saved = folder.filePath(u"saved.TXT"_s);
    answers = {saved};
    form->mnuSaveAs->trigger();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
    QCOMPARE(readBack(saved), text);
}

// The causes a test cannot bring about here (it runs as root, on a disk that takes writes), given
// as the buffer reports them: the system's error and its words; %D is a folder that exists, %F a
// file in it.
void tst_FileCommands::adviceForEachCause_data() {
    QTest::addColumn<FileAction>("action");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("advice");
    const auto reason = [](int error) {
        return QString::fromStdString(std::generic_category().message(error));
    };
    const QString folder = u"You may not write in this folder: use Save As to save in another "
                           u"one, such as your home folder."_s;
    const QString diskFull =
        u"The disk is full: free some space, or use Save As to save on another disk."_s;
    QTest::newRow("Open, no permission to read")
        << FileAction::Open << u"%F"_s << EACCES << reason(EACCES)
        << u"Ask the file's owner for permission to read it."_s;
    QTest::newRow("Save, no permission in the folder")
        << FileAction::Save << u"%D/new.txt"_s << EACCES << reason(EACCES) << folder;
    QTest::newRow("Save, not permitted")
        << FileAction::Save << u"%D/new.txt"_s << EPERM << reason(EPERM) << folder;
    QTest::newRow("Save, quota used up")
        << FileAction::Save << u"%F"_s << EDQUOT << reason(EDQUOT) << diskFull;
    QTest::newRow("Save, a write in place cut short by a full disk")
        << FileAction::Save << u"%F"_s << ENOSPC
        << reason(ENOSPC) + u"; the file may now be incomplete"_s << diskFull;
    QTest::newRow("Save, read-only file system")
        << FileAction::Save << u"%F"_s << EROFS << reason(EROFS)
        << u"This disk can only be read: use Save As to save on another disk."_s;
    QTest::newRow("Open, a folder") << FileAction::Open << u"%D"_s << 0 << u"Not a regular file"_s
                                    << u"This is a folder: choose a file inside it."_s;
    QTest::newRow("Open, a missing file: nothing to suggest")
        << FileAction::Open << u"%D/gone.txt"_s << ENOENT << reason(ENOENT) << QString();
    QTest::newRow("Save, an input/output error: nothing to suggest")
        << FileAction::Save << u"%F"_s << EIO << reason(EIO) << QString();
    // The system's words are in the user's language, where one error's may begin with
    // another's (Turkish: "Bir dizin" is a folder, "Bir dizin değil" is not one).
    QTest::newRow("Save, no permission, in German")
        << FileAction::Save << u"%D/new.txt"_s << EACCES << u"Keine Berechtigung"_s << folder;
    QTest::newRow("Save, disk full, in German")
        << FileAction::Save << u"%F"_s << ENOSPC
        << u"Auf dem Gerät ist kein Speicherplatz mehr verfügbar"_s << diskFull;
    QTest::newRow("Save into a file taken for a folder, in Turkish: nothing to suggest")
        << FileAction::Save << u"%F/new.txt"_s << ENOTDIR << u"Bir dizin değil"_s << QString();
}

void tst_FileCommands::adviceForEachCause() {
    QFETCH(FileAction, action);
    QFETCH(QString, path);
    QFETCH(int, code);
    QFETCH(QString, reason);
    QFETCH(QString, advice);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = fileHolding(folder, u"a.txt"_s, "text");
    path.replace(u"%F"_s, file).replace(u"%D"_s, folder.path());
    QCOMPARE(
        failureAdvice(action, {.path = local(path), .reason = reason.toStdString(), .code = code}),
        advice);
}

// Exit ends the program with no dialog and no question, leaving unsaved text unsaved.
void tst_FileCommands::exitEndsAtOnceAskingNothing() {
    QTest::keyClicks(form->Text1, u"unsaved"_s);
    QTimer::singleShot(0, form->mnuFileExit, &QAction::trigger);
    QTimer stuck;
    stuck.setSingleShot(true);
    connect(&stuck, &QTimer::timeout, &stuck, [] { QCoreApplication::exit(99); });
    stuck.start(deadlineMs(5000));
    QEventLoop running;
    QCOMPARE(running.exec(), 0);
    QVERIFY(requests.isEmpty());
    QVERIFY(messages.isEmpty());
}

QTEST_MAIN(tst_FileCommands)
#include "tst_file_commands.moc"
