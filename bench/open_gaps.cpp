// How long the window goes without answering during File > Open and File > Save of a large file:
// a timer at 10 ms in the same process records the longest time between two of its ticks from
// the moment the file dialog returns until the command has returned.
//
//   open_gaps FILE [--runs N] [--folder DIR]
//
// FILE is opened as the user would open it (RTF, or plain text otherwise); the Save writes the
// text to a new file in a temporary folder. Prints for each command the median over the runs of
// its time and of its longest gap, and the gaps over 100 ms of the last run, each with the moment
// it began, so that a gap can be told to the part of the command it falls in.
#include "bench_options.h"
#include "main_form.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

struct Gaps {
    double total = 0;
    double longest = 0;
    std::vector<std::pair<double, double>> long_; // start, length, both in ms from the start
};

// Runs `command` with a 10 ms timer ticking beside it.
template <class F> Gaps watched(F&& command) {
    Gaps gaps;
    QElapsedTimer clock;
    QTimer ticker;
    double last = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const double now = double(clock.nsecsElapsed()) / 1e6;
        if (now - last > 100)
            gaps.long_.emplace_back(last, now - last);
        gaps.longest = std::max(gaps.longest, now - last);
        last = now;
    });
    clock.start();
    ticker.start(10);
    command();
    const double end = double(clock.nsecsElapsed()) / 1e6;
    // The stretch from the last tick to the command's return is a gap too.
    if (end - last > 100)
        gaps.long_.emplace_back(last, end - last);
    gaps.longest = std::max(gaps.longest, end - last);
    gaps.total = end;
    return gaps;
}

void print(const char* name, const std::vector<Gaps>& runs) {
    std::vector<double> totals, longest;
    for (const Gaps& run : runs) {
        totals.push_back(run.total);
        longest.push_back(run.longest);
    }
    std::printf("%-5s %9.0f ms   longest gap %7.0f ms   (median of %zu)\n", name, median(totals),
                median(longest), runs.size());
    for (const auto& [start, length] : runs.back().long_)
        std::printf("      gap of %6.0f ms at %6.0f ms\n", length, start);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QStringList files = bench::operands(arguments, {u"--runs"_qs, u"--folder"_qs});
    if (files.size() != 1) {
        std::fprintf(stderr, "usage: open_gaps FILE [--runs N] [--folder DIR]\n");
        return 2;
    }
    const int runs = bench::option(arguments, u"--runs"_qs, 3);
    const QTemporaryDir folder = bench::temporaryFolder(arguments);
    if (!folder.isValid())
        return 1;

    MainForm form;
    form.show();
    QApplication::processEvents();
    std::optional<QString> answer;
    form.CommonDialog1.setChooser([&](const forms::FileDialogRequest&) { return answer; });
    std::vector<Gaps> opens, saves;
    for (int run = 0; run < runs; ++run) {
        form.mnuFileNew->trigger();
        answer = files.front();
        opens.push_back(watched([&] { form.mnuFileOpen->trigger(); }));
        answer = folder.filePath(u"saved.txt"_qs);
        saves.push_back(watched([&] { form.mnuSaveAs->trigger(); }));
        QFile::remove(*answer);
    }
    print("Open", opens);
    print("Save", saves);
    return 0;
}
