// rtftext: the document buffer's reading and writing from the command line, for tests and
// benchmarks.
//   rtftext FILE         prints the text that loading FILE gives, as UTF-8
//   rtftext --write OUT  saves the UTF-8 text read from standard input to OUT
#include "document.h"
#include "utf.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

int usage() {
    std::fputs("usage: rtftext FILE\n"
               "       rtftext --write OUT < TEXT\n",
               stderr);
    return 2;
}

bool readAll(int fd, std::string& bytes) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

int print(const char* path) {
    richtext::Document document;
    if (const auto error = document.loadFile(path)) {
        std::fprintf(stderr, "rtftext: %s\n", error->message().c_str());
        return 1;
    }
    const std::string utf8 = richtext::utf16ToUtf8(document.text());
    if (std::fwrite(utf8.data(), 1, utf8.size(), stdout) != utf8.size() ||
        std::fflush(stdout) != 0) {
        std::fprintf(stderr, "rtftext: standard output: %s\n", std::strerror(errno));
        return 1;
    }
    return 0;
}

int write(const char* path) {
    std::string input;
    if (!readAll(STDIN_FILENO, input)) {
        std::fprintf(stderr, "rtftext: standard input: %s\n", std::strerror(errno));
        return 1;
    }
    richtext::Document document;
    document.setText(richtext::utf8ToUtf16(input));
    std::string().swap(input); // the input's memory is not needed while saving
    if (const auto error = document.saveFile(path)) {
        std::fprintf(stderr, "rtftext: %s\n", error->message().c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) != "--write" && argv[1][0] != '-')
        return print(argv[1]);
    if (argc == 3 && std::string_view(argv[1]) == "--write")
        return write(argv[2]);
    return usage();
}
