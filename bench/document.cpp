// The document buffer's edits on the 10 MB benchmark text, without any widget: what one typed
// character costs at the end and in the middle, and at the start and the middle by turns (each
// key far from the last one).
#include "document.h"

#include <benchmark/benchmark.h>
#include <string>

namespace {

constexpr std::size_t documentSize = 10'000'000;

richtext::Document document() {
    std::u16string text(documentSize, u'x');
    for (std::size_t i = 49; i < text.size(); i += 50)
        text[i] = u'\n';
    richtext::Document buffer;
    buffer.setText(text);
    return buffer;
}

void typeAt(benchmark::State& state, double where) {
    richtext::Document buffer = document();
    std::size_t position = std::size_t(double(documentSize) * where);
    for (auto _ : state) {
        buffer.replace(position++, 0, u"a");
        benchmark::DoNotOptimize(buffer);
    }
}

void BM_TypeAtEnd(benchmark::State& state) {
    typeAt(state, 1.0);
}
void BM_TypeInMiddle(benchmark::State& state) {
    typeAt(state, 0.5);
}

// Typing at the start and in the middle by turns: the worst case of a gap buffer.
void BM_TypeAtStartThenMiddle(benchmark::State& state) {
    richtext::Document buffer = document();
    std::size_t position = documentSize / 2;
    for (auto _ : state) {
        buffer.replace(0, 0, u"a");
        buffer.replace(++position, 0, u"a");
        benchmark::DoNotOptimize(buffer);
    }
}

} // namespace

BENCHMARK(BM_TypeAtEnd);
BENCHMARK(BM_TypeInMiddle);
BENCHMARK(BM_TypeAtStartThenMiddle);
BENCHMARK_MAIN();
