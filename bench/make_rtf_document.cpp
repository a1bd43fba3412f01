// Writes the benchmarks' generated RTF document to a file, for the scripts that time other
// programs on it: make_rtf_document OUT [MEGABYTES]
#include "rtf_document.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: make_rtf_document OUT [MEGABYTES]\n", stderr);
        return 2;
    }
    const long megabytes = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 10;
    const std::string rtf = bench::makeRtfDocument(static_cast<std::size_t>(megabytes) * 1'000'000);
    std::ofstream out(argv[1], std::ios::binary);
    out.write(rtf.data(), static_cast<std::streamsize>(rtf.size()));
    return out.good() ? 0 : 1;
}
