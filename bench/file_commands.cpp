// File > Open and File > Save of the benchmark document (10,000,000 characters in 200,000 lines,
// about 11 MB as RTF; with --mixed the one of several scripts, about 19 MB; with --text the UTF-8
// text of FILE) in the main window.
//
//   file_commands [--runs N] [--folder DIR] [--mixed | --text FILE]
//
// Open is timed from the moment the file dialog returns until the text area shows the text and
// the buffer mirrors it, against a bare QPlainTextEdit of the same size and font given the same
// text with setPlainText(). Save (to the remembered path, so with no dialog, until the event loop
// is idle) is timed against the floor of any safe save: the same bytes written to a new file,
// synced, renamed over the old one and the folder synced. Runs alternate between the two sides,
// so that a drift in the machine's speed moves both alike; the medians are printed.
#include "bench_options.h"
#include "bench_text.h"
#include "document.h"
#include "heap.h"
#include "main_form.h"
#include "rtf_writer.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

double ms(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

// The processor time of this thread: on a busy machine it moves less than the time on the clock.
double cpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

struct Sample {
    double wall, cpu;
};

template <class F> Sample timed(F&& work) {
    const double cpu = cpuMs();
    QElapsedTimer timer;
    timer.start();
    work();
    return {ms(timer), cpuMs() - cpu};
}

std::u16string utf16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())};
}

// The least a safe save of `bytes` over `path` must do: a new file beside it, written and synced,
// renamed over it, and the folder synced so that the rename lasts.
void durableWrite(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += std::size_t(n);
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(temporary.c_str(), path.c_str());
    const std::size_t slash = path.rfind('/');
    const int folder = ::open(slash == std::string::npos ? "." : path.substr(0, slash).c_str(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

} // namespace

int main(int argc, char* argv[]) {
    forms::setUpHeap(); // as app/main.cpp
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const int runs = bench::option(arguments, QStringLiteral("--runs"), 5);
    const QTemporaryDir folder = bench::temporaryFolder(arguments);
    const std::optional<QString> given = bench::documentText(arguments);
    if (!folder.isValid() || !given)
        return 1;
    const QString& text = *given;

    // The document as the editor writes it: the same text the bare editor is given.
    const QString document = folder.filePath(QStringLiteral("document.txt"));
    {
        richtext::Document writer;
        writer.setText(utf16(text));
        if (const auto error = writer.saveFile(QFile::encodeName(document).toStdString())) {
            std::fprintf(stderr, "%s\n", error->message().c_str());
            return 1;
        }
    }

    MainForm& form = forms::instance<MainForm>();
    // Saved under a new name, so that the first Save asks nothing.
    const QString saved = folder.filePath(QStringLiteral("saved.txt"));
    form.CommonDialog1.setChooser([&](const forms::FileDialogRequest& request) {
        return request.kind == forms::FileDialogRequest::Kind::Save ? saved : document;
    });
    form.show();

    QPlainTextEdit bare;
    bench::shapeLike(bare, *form.Text1);
    bare.show();
    if (!QTest::qWaitForWindowExposed(&form) || !QTest::qWaitForWindowExposed(&bare)) {
        std::fprintf(stderr, "the windows were not shown\n");
        return 1;
    }

    const auto openInNimo = [&] {
        form.mnuFileNew->trigger(); // each run starts from an empty text area, as at start-up
        QApplication::processEvents();
        return timed([&] {
            form.mnuFileOpen->trigger();
            QApplication::processEvents(); // shown: laid out and painted
        });
    };
    const auto openInBare = [&] {
        bare.clear();
        QApplication::processEvents();
        return timed([&] {
            bare.setPlainText(text);
            QApplication::processEvents();
        });
    };

    std::printf("platform %s, document %lld characters in %lld lines, %lld bytes of RTF, %d runs\n",
                qPrintable(QApplication::platformName()), qlonglong(text.size()),
                qlonglong(text.count(u'\n') + !text.endsWith(u'\n')),
                qlonglong(QFileInfo(document).size()), runs);

    std::vector<double> nimoOpen, bareOpen, nimoOpenCpu, bareOpenCpu;
    for (int i = 0; i < runs + 1; ++i) { // the first of each warms the caches and is dropped
        Sample a{}, b{};
        if (i % 2) {
            a = openInNimo();
            b = openInBare();
        } else {
            b = openInBare();
            a = openInNimo();
        }
        if (i > 0) {
            nimoOpen.push_back(a.wall);
            bareOpen.push_back(b.wall);
            nimoOpenCpu.push_back(a.cpu);
            bareOpenCpu.push_back(b.cpu);
        }
    }
    if (form.Text1->text() != text || bench::bufferText(form) != text) {
        std::fprintf(stderr, "Open did not show and mirror the document's text\n");
        return 1;
    }
    std::printf("%-34s %10s %10s\n", "median", "clock ms", "cpu ms");
    std::printf("%-34s %10.1f %10.1f\n", "Open in NiMo", median(nimoOpen), median(nimoOpenCpu));
    std::printf("%-34s %10.1f %10.1f\n", "bare setPlainText", median(bareOpen),
                median(bareOpenCpu));
    std::printf("%-34s %10.3f %10.3f\n", "ratio", median(nimoOpen) / median(bareOpen),
                median(nimoOpenCpu) / median(bareOpenCpu));
    // How much of NiMo's time is the buffer reading the file, before the text area sees any text.
    std::vector<double> read, readCpu;
    for (int i = 0; i < runs; ++i) {
        richtext::Document reader;
        const Sample sample =
            timed([&] { (void)reader.loadFile(QFile::encodeName(document).toStdString()); });
        read.push_back(sample.wall);
        readCpu.push_back(sample.cpu);
    }
    std::printf("%-34s %10.1f %10.1f\n", "  of which the buffer's loadFile", median(read),
                median(readCpu));

    // Save: a first Save through the dialog sets the remembered path; the timed ones write there,
    // each until the event loop is idle again, in turn with the floor: the same bytes written
    // durably beside it.
    form.mnuFileSave->trigger();
    QApplication::processEvents();
    std::string bytes;
    richtext::writeDocument(richtext::runsOf(form.RichTextBox1.text()),
                            [&bytes](std::string_view piece) { bytes += piece; });
    const std::string floorPath =
        QFile::encodeName(folder.filePath(QStringLiteral("floor.txt"))).toStdString();
    durableWrite(floorPath, bytes);
    std::vector<double> save, floor, ratio, writer;
    for (int i = 0; i < runs; ++i) {
        const auto saveOnce = [&] {
            return timed([&] {
                       form.mnuFileSave->trigger();
                       QApplication::processEvents();
                   })
                .wall;
        };
        const auto floorOnce = [&] { return timed([&] { durableWrite(floorPath, bytes); }).wall; };
        double a = 0, b = 0;
        if (i % 2) {
            a = saveOnce();
            b = floorOnce();
        } else {
            b = floorOnce();
            a = saveOnce();
        }
        save.push_back(a);
        floor.push_back(b);
        ratio.push_back(a / b);
        // As a Save makes it, in pieces, here handed to no file.
        writer.push_back(timed([&] {
                             std::size_t written = 0;
                             richtext::writeDocument(
                                 richtext::runsOf(form.RichTextBox1.text()),
                                 [&](std::string_view piece) { written += piece.size(); });
                             if (written != bytes.size())
                                 std::fprintf(stderr, "the writer made %zu bytes, not %zu\n",
                                              written, bytes.size());
                         }).wall);
    }
    std::printf("%-34s %10.1f ms\n", "Save in NiMo (median)", median(save));
    std::printf("%-34s %10.1f ms  (%lld bytes)\n", "durable write floor (median)", median(floor),
                qlonglong(bytes.size()));
    std::printf("%-34s %10.1f ms\n", "  the RTF writer alone (median)", median(writer));
    std::printf("%-34s %10.3f\n", "Save / floor (median of the pairs)", median(ratio));
    return 0;
}
