// A document too large for the memory the editor may take is refused with a message naming it,
// before the text area tries to take it in (which would end the program inside Qt, unsaved text
// and all). File > Open runs in a child process that limits its own address space.
#include "main_form.h"
#include "message_box.h"

#include <QAction>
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

// The child: opens the file named in NIMO_OPEN_UNDER_LIMIT with NIMO_OPEN_ROOM_MIB more address
// space than it uses once its window is up (no limit when that is not set), and prints each
// message, then the text's length and how long the Open took. By hand it opens any file so.
int openUnderLimit(int argc, char* argv[]) {
    QApplication application(argc, argv);
    const QString path = qEnvironmentVariable("NIMO_OPEN_UNDER_LIMIT");
    MainForm& form = forms::instance<MainForm>();
    form.CommonDialog1.setChooser([&](const forms::FileDialogRequest&) { return path; });
    forms::setMessageSink([](const QString& prompt) {
        std::printf("message: %s\n", qPrintable(prompt));
        std::fflush(stdout);
    });
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 3;
    QApplication::processEvents();

    if (qEnvironmentVariableIsSet("NIMO_OPEN_ROOM_MIB")) {
        const std::uint64_t room = qEnvironmentVariable("NIMO_OPEN_ROOM_MIB").toULongLong() << 20;
        rlimit limit{};
        getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = rlim_t(addressSpaceInUse() + room);
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            return 4;
    }

    QElapsedTimer timer;
    timer.start();
    form.mnuFileOpen->trigger();
    QApplication::processEvents();
    const qint64 ms = timer.elapsed();
    std::printf("length: %lld\n", qlonglong(form.Text1->text().size()));
    std::printf("open: %lld ms\n", qlonglong(ms));
    return 0;
}

} // namespace

class tst_OpenMemoryLimit : public QObject {
    Q_OBJECT
private slots:
    void openUnderLimit_data();
    void openUnderLimit();
};

void tst_OpenMemoryLimit::openUnderLimit_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("told"); // what the message says after the file's name; "" none

    // Lines cost the text area far more than their characters: 4 MB of line breaks would take
    // it about a gigabyte.
    QTest::newRow("4,000,000 empty lines are refused")
        << QByteArray("\n") << 4'000'000
        << u"the document is too large to show: its 4,000,001 lines and 4,000,000 characters "
           u"would take about"_s;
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
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.write(line.repeated(lines)) == line.size() * lines);
    file.close();

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"NIMO_OPEN_UNDER_LIMIT"_s, path);
    environment.insert(u"NIMO_OPEN_ROOM_MIB"_s, u"512"_s);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForFinished(120'000));
    const QString output = QString::fromLocal8Bit(child.readAllStandardOutput());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             qPrintable(output + QString::fromLocal8Bit(child.readAllStandardError())));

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

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsSet("NIMO_OPEN_UNDER_LIMIT"))
        return openUnderLimit(argc, argv);
    QApplication application(argc, argv);
    tst_OpenMemoryLimit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_open_memory_limit.moc"
