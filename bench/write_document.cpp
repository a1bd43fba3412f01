// Writes the benchmark document (bench_text.h) for the window programs to open: as the RTF the
// editor itself writes, and as UTF-8 plain text for the bare editor. --mixed writes the one of
// several scripts instead, whose text file is what --text FILE takes.
//   write_document [--mixed] RTF_OUT TEXT_OUT
#include "bench_text.h"
#include "document.h"

#include <QFile>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    const bool mixed = argc == 4 && std::strcmp(argv[1], "--mixed") == 0;
    if (argc != 3 && !mixed) {
        std::fputs("usage: write_document [--mixed] RTF_OUT TEXT_OUT\n", stderr);
        return 2;
    }
    const char* const rtfOut = argv[argc - 2];
    const char* const textOut = argv[argc - 1];
    const QString text = mixed ? bench::mixedDocument() : bench::document();
    richtext::Document document;
    document.setText(
        std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
    if (const auto error = document.saveFile(rtfOut)) {
        std::fprintf(stderr, "%s\n", error->message().c_str());
        return 1;
    }
    QFile plain(QString::fromLocal8Bit(textOut));
    return plain.open(QIODevice::WriteOnly) && plain.write(text.toUtf8()) >= 0 ? 0 : 1;
}
