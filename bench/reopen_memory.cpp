// The resident memory of the editor over repeated File > Open of the same 10 MB document, then
// over repeated File > Save, against a bare QPlainTextEdit given the same text as often.
//
//   reopen_memory nimo|bare [--opens N] [--saves M] [--folder DIR]
//
// Prints the resident set size (VmRSS) after each step, once the event loop has gone idle.
#include "bench_text.h"
#include "document.h"
#include "heap.h"
#include "main_form.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

long residentKib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void settle() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    forms::setUpHeap(); // as app/main.cpp
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const auto option = [&](const char* name, const QString& fallback) {
        const qsizetype i = arguments.indexOf(QString::fromLatin1(name));
        return i > 0 && i + 1 < arguments.size() ? arguments[i + 1] : fallback;
    };
    const bool bare = arguments.value(1) == u"bare";
    const int opens = option("--opens", QStringLiteral("20")).toInt();
    const int saves = option("--saves", QStringLiteral("5")).toInt();
    QTemporaryDir folder(option("--folder", QDir::tempPath()) +
                         QStringLiteral("/nimo-bench-XXXXXX"));
    if (!folder.isValid())
        return 1;

    const QString file = folder.filePath(QStringLiteral("document.txt"));
    {
        const QString text = bench::document();
        richtext::Document writer;
        writer.setText(std::u16string(reinterpret_cast<const char16_t*>(text.utf16()),
                                      std::size_t(text.size())));
        if (writer.saveFile(QFile::encodeName(file).toStdString()))
            return 1;
    }
    std::printf("%s, resident KiB after each step\n", bare ? "bare QPlainTextEdit" : "NiMo");
    std::printf("%-10s %10s\n", "step", "KiB");

    if (bare) {
        QPlainTextEdit edit;
        edit.resize(385, 208);
        edit.show();
        if (!QTest::qWaitForWindowExposed(&edit))
            return 1;
        settle();
        std::printf("%-10s %10ld\n", "shown", residentKib());
        for (int i = 1; i <= opens; ++i) {
            // Read as often as NiMo reads the file, from a fresh copy of the text each time.
            edit.setPlainText(bench::document());
            settle();
            std::printf("open %-5d %10ld\n", i, residentKib());
        }
        return 0;
    }

    MainForm& form = forms::instance<MainForm>();
    // Saved under a new name, so that the first Save asks nothing.
    const QString saved = folder.filePath(QStringLiteral("saved.txt"));
    form.CommonDialog1.setChooser([&](const forms::FileDialogRequest& request) {
        return request.kind == forms::FileDialogRequest::Kind::Save ? saved : file;
    });
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    settle();
    std::printf("%-10s %10ld\n", "shown", residentKib());
    for (int i = 1; i <= opens; ++i) {
        form.mnuFileOpen->trigger();
        settle();
        std::printf("open %-5d %10ld\n", i, residentKib());
    }
    for (int i = 1; i <= saves; ++i) {
        form.mnuFileSave->trigger(); // the first through the dialog, the rest to its path
        settle();
        std::printf("save %-5d %10ld\n", i, residentKib());
    }
    return 0;
}
