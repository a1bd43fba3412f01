// rtftext: the document buffer's reading and writing from the command line, for tests and
// benchmarks.
//   rtftext FILE         prints the text that loading FILE gives, as UTF-8
//   rtftext --write OUT  saves the UTF-8 text read from standard input to OUT
#include "document.h"
#include "utf.h"

#include <algorithm>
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
    // A slice at a time, into one buffer: the UTF-8 stays in the cache on its way out and never
    // needs memory of the whole text's size. A slice never ends inside a surrogate pair.
    constexpr std::size_t slice = std::size_t{1} << 15;
    static char utf8[3 * (slice + 1)];
    const std::u16string_view text = document.text();
    for (std::size_t at = 0; at < text.size();) {
        std::size_t n = std::min(slice, text.size() - at);
        if (at + n < text.size() && text[at + n - 1] >= 0xD800 && text[at + n - 1] <= 0xDBFF)
            ++n;
        const std::size_t bytes = richtext::utf16ToUtf8(text.substr(at, n), utf8);
        if (std::fwrite(utf8, 1, bytes, stdout) != bytes)
            break;
        at += n;
    }
    if (std::ferror(stdout) || std::fflush(stdout) != 0) {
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
