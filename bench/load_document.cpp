// Loads one document file into the buffer and nothing else, so that /usr/bin/time shows the peak
// memory of loading: load_document FILE
#include "document.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: load_document FILE\n", stderr);
        return 2;
    }
    richtext::Document document;
    if (const auto error = document.loadFile(argv[1])) {
        std::fprintf(stderr, "load_document: %s\n", error->message().c_str());
        return 1;
    }
    std::printf("%zu UTF-16 units\n", document.text().size());
    return 0;
}
