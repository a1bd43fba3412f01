// The document buffer's edits on the 10 MB benchmark text, without any widget: what one typed
// character costs at the end and in the middle, and what reading the whole text costs after an
// edit in the middle (the gap left by the edits is closed then).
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
    buffer.setText(std::move(text));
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

// Typing in the middle, then reading the text, in turn: the worst case of the gap buffer.
void BM_TypeInMiddleThenReadText(benchmark::State& state) {
    richtext::Document buffer = document();
    std::size_t position = documentSize / 2;
    for (auto _ : state) {
        buffer.replace(position++, 0, u"a");
        benchmark::DoNotOptimize(buffer.text().data());
    }
}

} // namespace

BENCHMARK(BM_TypeAtEnd);
BENCHMARK(BM_TypeInMiddle);
BENCHMARK(BM_TypeInMiddleThenReadText)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
