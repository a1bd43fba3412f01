// Writes the benchmark document (bench_text.h) for the window programs to open: as the RTF the
// editor itself writes, and as UTF-8 plain text for the bare editor.
//   write_document RTF_OUT TEXT_OUT
#include "bench_text.h"
#include "document.h"

#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: write_document RTF_OUT TEXT_OUT\n", stderr);
        return 2;
    }
    const QString text = bench::document();
    richtext::Document document;
    document.setText(
        std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size())));
    if (const auto error = document.saveFile(argv[1])) {
        std::fprintf(stderr, "%s\n", error->message().c_str());
        return 1;
    }
    QFile plain(QString::fromLocal8Bit(argv[2]));
    return plain.open(QIODevice::WriteOnly) && plain.write(text.toUtf8()) >= 0 ? 0 : 1;
}
