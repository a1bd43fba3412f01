// What File > Open of a plain text file of LINES lines of LENGTH characters adds to the editor's
// peak memory, resident and address space, for the estimate that refuses a document that would
// not fit (app/memory.cpp). Run each size in a process of its own: the peak of the address space
// cannot be reset.
//
//   open_memory LINES LENGTH [--folder DIR] [--new]
//
// Prints the growth of the peak resident set (VmHWM, reset just before the Open) and of the peak
// address space (VmPeak) over the Open, in bytes, and per line and per character. With --new,
// then the same over a File > New, which keeps the text for Ctrl+Z.
#include "bench_options.h"
#include "heap.h"
#include "main_form.h"
#include "message_box.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

// A field of /proc/self/status, in bytes.
double statusBytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toDouble() *
                   1024;
    }
    return -1;
}

struct Growth {
    qint64 ms;
    double resident, address; // bytes
};

// Runs `command` and the events it posts, with the peak resident set reset just before. The
// peak address space cannot be reset: its growth is counted from the field `addressFrom`.
Growth growthOver(QAction* command, const char* addressFrom) {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5"); // resets VmHWM
    clear.close();
    const double rss = statusBytes("VmRSS:");
    const double vm = statusBytes(addressFrom);
    QElapsedTimer timer;
    timer.start();
    command->trigger();
    QApplication::processEvents();
    const qint64 ms = timer.elapsed();
    return {ms, statusBytes("VmHWM:") - rss, statusBytes("VmPeak:") - vm};
}

} // namespace

int main(int argc, char* argv[]) {
    forms::setUpHeap(); // as app/main.cpp
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: open_memory LINES LENGTH [--folder DIR]\n");
        return 2;
    }
    const qsizetype lines = arguments[1].toLongLong();
    const qsizetype length = arguments[2].toLongLong();
    const QTemporaryDir folder = bench::temporaryFolder(arguments);
    if (!folder.isValid())
        return 1;

    // Words of nine letters and a space, so that lines wrap as prose does.
    const QString document = folder.filePath(QStringLiteral("document.txt"));
    {
        QByteArray line(length, 'x');
        for (qsizetype i = 9; i < length; i += 10)
            line[i] = ' ';
        line += '\n';
        QFile file(document);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        for (qsizetype i = 0; i < lines; ++i)
            file.write(line);
    }

    MainForm& form = forms::instance<MainForm>();
    form.CommonDialog1.setChooser([&](const forms::FileDialogRequest&) { return document; });
    QStringList messages;
    forms::setMessageSink([&](const QString& prompt) { messages << prompt; });
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    QApplication::processEvents();

    const Growth open = growthOver(form.mnuFileOpen, "VmSize:");
    if (!messages.isEmpty()) {
        std::printf("refused: %s\n", qPrintable(messages.join(u'\n')));
        return 0;
    }
    const double characters = double(lines) * double(length + 1);
    std::printf("%lld lines of %lld characters: open %lld ms\n", qlonglong(lines),
                qlonglong(length), qlonglong(open.ms));
    std::printf("peak resident growth %12.0f bytes  %8.1f per line  %8.2f per character\n",
                open.resident, open.resident / double(lines), open.resident / characters);
    std::printf("peak address growth  %12.0f bytes  %8.1f per line  %8.2f per character\n",
                open.address, open.address / double(lines), open.address / characters);
    if (!arguments.contains(QStringLiteral("--new")))
        return 0;

    // Past the Open's peak, so only what New needs beyond it shows.
    const Growth renew = growthOver(form.mnuFileNew, "VmPeak:");
    std::printf("New: %lld ms, text left %lld characters\n", qlonglong(renew.ms),
                qlonglong(form.Text1->text().size()));
    std::printf("peak resident growth %12.0f bytes  %8.1f per line\n", renew.resident,
                renew.resident / double(lines));
    std::printf("peak address growth  %12.0f bytes  %8.1f per line\n", renew.address,
                renew.address / double(lines));
    return 0;
}
