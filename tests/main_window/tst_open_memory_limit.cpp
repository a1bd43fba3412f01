// A document or a pasted text too large for the memory the editor may take is refused with a
// message naming it, before the text area tries to take it in (which would end the program inside
// Qt, unsaved text and all), and the question before replacing a file reads only as much of it as
// it must. The commands run in a child process that limits its own address space.
#include "heap.h"
#include "main_form.h"
#include "message_box.h"

#include <QAction>
#include <QClipboard>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;

namespace {

std::uint64_t addressSpaceInUse() {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toULongLong() * 1024;
    }
    return 0;
}

// The child: takes the steps in NIMO_UNDER_LIMIT ("open PATH", "paste PATH", "ctrlV PATH" (the
// text area's own paste), "saveAs PATH", one a line) with NIMO_UNDER_LIMIT_ROOM_MIB more address
// space than it uses once its window is up and the texts to paste are on hand (no limit when that
// is not set). It prints each message and question (answered No), then the text's length, whether
// the buffer mirrors the text area, and how long the steps took. By hand it runs any steps so.
int underLimit(int argc, char* argv[]) {
    // The allocator as the editor's main() sets it up: what fits under the limit then does not
    // depend on which thread's heap took which block.
    forms::setUpHeap();
    QApplication application(argc, argv);
    MainForm& form = forms::instance<MainForm>();
    QString chosen;
    form.CommonDialog1.setChooser([&](const forms::FileDialogRequest&) -> std::optional<QString> {
        if (chosen.isEmpty())
            return std::nullopt; // cancelled
        return std::exchange(chosen, QString());
    });
    forms::setMessageSink([](const QString& prompt) {
        std::printf("message: %s\n", qPrintable(prompt));
        std::fflush(stdout);
    });
    forms::setQuestionSink([](const QString& question) {
        std::printf("question: %s\n", qPrintable(question));
        std::fflush(stdout);
        return false;
    });
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 3;
    QApplication::processEvents();

    struct Step {
        QString action, path;
        QString pasted; // read before the limit is set, as a clipboard would hold it
    };
    QList<Step> steps;
    for (const QString& line : qEnvironmentVariable("NIMO_UNDER_LIMIT").split(u'\n')) {
        const qsizetype space = line.indexOf(u' ');
        if (space < 0)
            continue;
        Step step{line.left(space), line.mid(space + 1), {}};
        if (step.action == u"paste" || step.action == u"ctrlV") {
            QFile file(step.path);
            if (!file.open(QIODevice::ReadOnly))
                return 5;
            step.pasted = QString::fromUtf8(file.readAll());
        }
        steps.append(std::move(step));
    }

    rlimit before{};
    getrlimit(RLIMIT_AS, &before);
    if (qEnvironmentVariableIsSet("NIMO_UNDER_LIMIT_ROOM_MIB")) {
        const std::uint64_t room = qEnvironmentVariable("NIMO_UNDER_LIMIT_ROOM_MIB").toULongLong()
                                   << 20;
        rlimit limit = before;
        limit.rlim_cur = rlim_t(addressSpaceInUse() + room);
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return 4;
    }

    QElapsedTimer timer;
    timer.start();
    for (Step& step : steps) {
        if (step.action == u"paste" || step.action == u"ctrlV") {
            QGuiApplication::clipboard()->setText(std::exchange(step.pasted, QString()));
            if (step.action == u"paste")
                form.mnuEditPaste->trigger();
            else
                QTest::keyClick(form.Text1, Qt::Key_V, Qt::ControlModifier);
        } else {
            chosen = step.path;
            (step.action == u"open" ? form.mnuFileOpen : form.mnuSaveAs)->trigger();
        }
        QApplication::processEvents();
    }
    const qint64 ms = timer.elapsed();
    setrlimit(RLIMIT_AS, &before); // the report needs copies of the text
    std::printf("steps: %lld ms\n", qlonglong(ms));
    try {
        const QString shown = form.Text1->text();
        const std::u16string buffer = richtext::toString(form.RichTextBox1.text());
        std::printf("length: %lld\n", qlonglong(shown.size()));
        std::printf("mirrored: %s\n",
                    QStringView(buffer.data(), qsizetype(buffer.size())) == shown ? "yes" : "no");
    } catch (const std::bad_alloc&) {
        std::printf("no memory to compare the texts (under a hard limit)\n");
    }
    return 0;
}

// The child's output for `steps`, with `roomMiB` of address space to spare.
QString runUnderLimit(const QString& steps, int roomMiB) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"NIMO_UNDER_LIMIT"_s, steps);
    environment.insert(u"NIMO_UNDER_LIMIT_ROOM_MIB"_s, QString::number(roomMiB));
    // The address sanitizer ends a program whose malloc() fails, unless told to return null as
    // the C library does (Qt then throws std::bad_alloc). Its operator new ends it anyway.
    environment.insert(u"ASAN_OPTIONS"_s,
                       environment.value(u"ASAN_OPTIONS"_s) + u":allocator_may_return_null=1"_s);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(240'000))
        child.kill();
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return output + u"child failed: "_s + QString::fromLocal8Bit(child.readAllStandardError());
    return output;
}

void writeFile(const QString& path, const QByteArray& bytes, qint64 size = -1) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    if (size >= 0)
        QVERIFY(file.resize(size)); // the rest a hole: no disk, but all of it to read
}

} // namespace

class tst_OpenMemoryLimit : public QObject {
    Q_OBJECT
private slots:
    void openUnderLimit_data();
    void openUnderLimit();
    void editUnderLimit_data();
    void editUnderLimit();
};

void tst_OpenMemoryLimit::openUnderLimit_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("told"); // what the message says after the file's name; "" none

    // The buffer and the text view hold 2 bytes a character each, with little more for lines:
    // 130 MB would take some 550 MB of address space at its peak.
    QTest::newRow("130,000,000 characters in lines are refused")
        << QByteArray(99, 'a') + '\n'
        << 1'300'000
        << u"the document is too large to show: its 1,300,001 lines and 130,000,000 characters "
           u"would take about"_s;
    // What the text area once refused: lines and a long line cost it no more than characters.
    QTest::newRow("4,000,000 empty lines fit") << QByteArray("\n") << 4'000'000 << QString();
    QTest::newRow("2 lines of 10,000,000 characters fit") << QByteArray(10'000'000, 'a') + '\n'
                                                          << 2 << QString();
    QTest::newRow("10,000 lines of words fit")
        << QByteArray("some words on a line\n") << 10'000 << QString();
}

void tst_OpenMemoryLimit::openUnderLimit() {
    QFETCH(QByteArray, line);
    QFETCH(int, lines);
    QFETCH(QString, told);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(u"large.txt"_s);
    writeFile(path, line.repeated(lines));
    const QString output = runUnderLimit(u"open "_s + path, 512);
    QVERIFY2(!output.contains(u"child failed"_s), qPrintable(output));

    if (told.isEmpty()) {
        QVERIFY2(!output.contains(u"message:"_s), qPrintable(output));
        QVERIFY2(output.contains(u"length: %1\n"_s.arg(line.size() * lines)), qPrintable(output));
        return;
    }
    QCOMPARE(output.count(u"message:"_s), 1);
    QVERIFY2(output.contains(u"The document could not be opened.\n"_s + path + u": "_s + told),
             qPrintable(output));
    QVERIFY2(output.contains(u"(ulimit -v)"_s), qPrintable(output));
    QVERIFY2(output.contains(u"length: 0\n"_s), qPrintable(output)); // nothing changed
}

// Edits and questions that would need more memory than there is are refused with a message, and
// the text shown stays mirrored in the buffer. The files: "lines.txt" of 100-character lines,
// "small.txt" of 1 MB, and "large.rtf", a formatted document of 900 MB (mostly a hole).
void tst_OpenMemoryLimit::editUnderLimit_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<qint64>("length");    // of the text afterwards
    QTest::addColumn<QStringList>("told"); // a part of each message or question, in order
    QTest::addColumn<bool>("failingNew");  // relies on operator new throwing std::bad_alloc

    QTest::newRow("pasting 60 MB is refused")
        << u"paste lines.txt"_s << qint64(0)
        << QStringList{u"The text could not be pasted: its 600,001 lines and 60,000,000 "
                       u"characters would take about"_s}
        << false;
    QTest::newRow("Ctrl+V in the text area is refused as Paste is")
        << u"ctrlV lines.txt\nctrlV small.txt"_s << qint64(1'000'000)
        << QStringList{u"The text could not be pasted: its 600,001 lines"_s} << false;
    QTest::newRow("pasting 1 MB goes through twice")
        << u"paste small.txt\npaste small.txt"_s << qint64(2'000'000) << QStringList{} << false;
    QTest::newRow("a paste that fits after one that does not")
        << u"paste small.txt\npaste lines.txt\npaste small.txt"_s << qint64(2'000'000)
        << QStringList{u"The text could not be pasted"_s} << false;
    QTest::newRow("replacing a formatted document larger than the memory asks about it")
        << u"saveAs large.rtf"_s << qint64(0)
        << QStringList{u"large.rtf has formatting \u2014 bold text"_s} << false;
    QTest::newRow("opening it is refused")
        << u"open large.rtf"_s << qint64(0) << QStringList{u"The document could not be opened."_s}
        << true;
}

void tst_OpenMemoryLimit::editUnderLimit() {
    QFETCH(QString, steps);
    QFETCH(qint64, length);
    QFETCH(QStringList, told);
    QFETCH(bool, failingNew);
#if defined(__SANITIZE_ADDRESS__)
    if (failingNew)
        QSKIP("the address sanitizer's operator new ends the program instead of throwing");
#else
    Q_UNUSED(failingNew);
#endif

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    writeFile(folder.filePath(u"lines.txt"_s), (QByteArray(99, 'a') + '\n').repeated(600'000));
    writeFile(folder.filePath(u"small.txt"_s), (QByteArray(99, 'b') + '\n').repeated(10'000));
    writeFile(folder.filePath(u"large.rtf"_s), QByteArrayLiteral("{\\rtf1 {\\b bold} text "),
              qint64(900) << 20);
    QString inFolder;
    for (const QString& step : steps.split(u'\n')) {
        const qsizetype space = step.indexOf(u' ');
        inFolder += step.left(space + 1) + folder.filePath(step.mid(space + 1)) + u'\n';
    }

    const QString output = runUnderLimit(inFolder, 512);
    QVERIFY2(!output.contains(u"child failed"_s), qPrintable(output));
    qsizetype at = 0;
    for (const QString& part : told) {
        at = output.indexOf(part, at);
        QVERIFY2(at >= 0, qPrintable(u"no \""_s + part + u"\" in:\n"_s + output));
    }
    QCOMPARE(output.count(u"message:"_s) + output.count(u"question:"_s), told.size());
    QVERIFY2(output.contains(u"length: %1\n"_s.arg(length)), qPrintable(output));
    QVERIFY2(output.contains(u"mirrored: yes\n"_s), qPrintable(output));
}

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsSet("NIMO_UNDER_LIMIT"))
        return underLimit(argc, argv);
    QApplication application(argc, argv);
    tst_OpenMemoryLimit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_open_memory_limit.moc"
