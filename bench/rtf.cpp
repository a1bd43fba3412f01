// Throughput of the RTF reader and writer on a generated 10 MB document, and of loading and
// saving it as files. Figures are bytes of RTF per second.
#include "document.h"
#include "rtf_document.h"
#include "rtf_reader.h"
#include "rtf_writer.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

const std::string& document() {
    static const std::string rtf = bench::makeRtfDocument(10'000'000);
    return rtf;
}

const std::u16string& documentText() {
    static const std::u16string text = richtext::readDocument(document()).text;
    return text;
}

void readRtf(benchmark::State& state) {
    const std::string& rtf = document();
    for (auto _ : state) {
        auto result = richtext::readDocument(rtf);
        benchmark::DoNotOptimize(result.text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rtf.size()));
    state.counters["rtf_MB"] = static_cast<double>(rtf.size()) / 1e6;
}
BENCHMARK(readRtf)->Unit(benchmark::kMillisecond);

// The writer's figure counts the bytes it writes: its own document of the same text.
void writeRtf(benchmark::State& state) {
    const std::u16string& text = documentText();
    std::size_t written = 0;
    for (auto _ : state) {
        std::string rtf = richtext::writeDocument(text);
        written = rtf.size();
        benchmark::DoNotOptimize(rtf.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * written));
    state.counters["rtf_MB"] = static_cast<double>(written) / 1e6;
    state.counters["chars_M"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(writeRtf)->Unit(benchmark::kMillisecond);

std::string scratchFile() {
    return (std::filesystem::temp_directory_path() /
            ("nimo-bench-" + std::to_string(::getpid()) + ".rtf"))
        .string();
}

void loadFile(benchmark::State& state) {
    const std::string path = scratchFile();
    std::ofstream(path, std::ios::binary) << document();
    richtext::Document doc;
    for (auto _ : state) {
        if (const auto error = doc.loadFile(path))
            state.SkipWithError(error->message().c_str());
    }
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document().size()));
}
BENCHMARK(loadFile)->Unit(benchmark::kMillisecond);

// Includes the fsync of the file and its folder, so it measures the disk as much as the code.
void saveFile(benchmark::State& state) {
    const std::string path = scratchFile();
    richtext::Document doc;
    doc.setText(documentText());
    for (auto _ : state) {
        if (const auto error = doc.saveFile(path))
            state.SkipWithError(error->message().c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(
        state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path))));
    std::remove(path.c_str());
}
BENCHMARK(saveFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
