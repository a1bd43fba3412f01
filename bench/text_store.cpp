// The text view's storage alone (app/text_store.h), no widgets: a UTF-8 file read into a
// TextStore, with the growth of the peak resident set over the read per byte of the file, then
// the time of the calls the view makes most: lineStart and lineOf of lines picked at random,
// lineStart of lines in turn as a paint asks for them, a key typed at one place, and keys typed at
// places far apart (the line index shifts the lines after an edit lazily, and the gap of the text
// moves, so a jump costs what lies between the two places).
//
//     bench_text_store FILE
#include "text_store.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Position = forms::TextStore::Position;

// A field of /proc/self/status in kB, such as "VmHWM".
long statusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(field) + ':';
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

// Sets VmHWM back to the current resident set.
void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The median nanoseconds a call of `step` takes, over `rounds` rounds of `perRound` calls.
template <class Step> double medianNs(int rounds, int perRound, Step step) {
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < perRound; ++i)
            step(i);
        times.push_back(double(clock.nsecsElapsed()) / perRound);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::ifstream probe(argv[1], std::ios::binary | std::ios::ate);
    const auto bytes = double(probe.tellg());
    resetPeak();
    const long before = statusKb("VmHWM");
    QElapsedTimer clock;
    clock.start();
    std::optional<forms::TextStore> read = forms::loadUtf8File(argv[1]);
    const double readMs = double(clock.nsecsElapsed()) / 1e6;
    if (!read) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    forms::TextStore& store = *read;
    const long peak = statusKb("VmHWM"), resident = statusKb("VmRSS");
    std::printf("%s: %.0f bytes, %lld lines\n", argv[1], bytes,
                static_cast<long long>(store.lineCount()));
    std::printf("read %.1f ms; peak +%.2f B a byte, resident after +%.2f B a byte\n", readMs,
                double(peak - before) * 1024 / bytes, double(resident - before) * 1024 / bytes);

    std::mt19937_64 random(21);
    std::vector<Position> lines(4096), positions(4096);
    for (auto& line : lines)
        line = Position(random() % std::uint64_t(store.lineCount()));
    for (auto& position : positions)
        position = Position(random() % std::uint64_t(store.size() + 1));
    Position sink = 0;
    std::printf("lineStart at random  %8.1f ns\n",
                medianNs(9, 4096, [&](int i) { sink += store.lineStart(lines[std::size_t(i)]); }));
    std::printf("lineStart in turn    %8.1f ns\n", medianNs(9, 4096, [&](int i) {
                    sink += store.lineStart((lines[0] + i) % store.lineCount());
                }));
    std::printf("lineOf at random     %8.1f ns\n",
                medianNs(9, 4096, [&](int i) { sink += store.lineOf(positions[std::size_t(i)]); }));
    const Position middle = store.size() / 2;
    std::printf("key at one place     %8.1f ns\n",
                medianNs(9, 1000, [&](int i) { store.replace(middle + i, 0, u"x"); }));
    std::printf("key, start then end  %8.1f ns\n",
                medianNs(9, 2, [&](int i) { store.replace(i % 2 ? store.size() : 0, 0, u"x"); }));
    std::printf("Return at random     %8.1f ns\n", medianNs(9, 100, [&](int i) {
                    store.replace(positions[std::size_t(i)] % (store.size() + 1), 0, u"\n");
                }));
    std::fprintf(stderr, "(sum %lld)\n", static_cast<long long>(sink));
    std::printf("resident at the end  +%.2f B a byte\n",
                double(statusKb("VmRSS") - before) * 1024 / bytes);
    return 0;
}
