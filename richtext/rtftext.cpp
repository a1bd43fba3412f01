// rtftext: the document buffer's reading and writing from the command line, for tests and
// benchmarks.
//   rtftext FILE         prints the text that loading FILE gives, as UTF-8, as it is read: the
//                        reader's streamed output, never all of the text at once
//   rtftext --write OUT  saves the UTF-8 text read from standard input to OUT, its line breaks
//                        as the text area holds them: CR, CRLF, U+2028 and U+2029 are each '\n'
#include "document.h"
#include "file_io.h"
#include "line_breaks.h"
#include "rtf_reader.h"
#include "utf.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <sys/stat.h>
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

// Each slice as the reader hands it on: the text never needs memory of its size.
class Printer final : public richtext::TextSink {
public:
    void write(std::string_view utf8) override {
        if (!m_failed)
            m_failed = std::fwrite(utf8.data(), 1, utf8.size(), stdout) != utf8.size();
    }

private:
    bool m_failed = false;
};

// The file's bytes in one read, into memory that is not cleared first. (Not mapped: a file cut
// short while it is read would end the program with SIGBUS.) Empty when the file cannot be read,
// which loading it then explains.
class FileBytes {
public:
    explicit FileBytes(const char* path) {
        const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
            static_cast<std::uint64_t>(st.st_size) <= richtext::maxDocumentFileSize) {
            const auto size = static_cast<std::size_t>(st.st_size);
            m_data = std::make_unique_for_overwrite<char[]>(size);
            while (m_size < size) {
                const ssize_t n = ::read(fd, m_data.get() + m_size, size - m_size);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    m_size = 0;
                if (n <= 0)
                    break;
                m_size += static_cast<std::size_t>(n);
            }
        }
        ::close(fd);
    }
    std::string_view bytes() const { return {m_data.get(), m_size}; }

private:
    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
};

bool flushed() {
    if (std::ferror(stdout) || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "rtftext: standard output: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

int print(const char* path) try {
    const FileBytes file(path);
    if (!file.bytes().empty()) {
        Printer printer;
        const richtext::ReadResult result = richtext::readDocument(file.bytes(), printer);
        if (!result.error.empty()) {
            std::fprintf(stderr, "rtftext: %s\n",
                         richtext::IoError{path, result.error}.message().c_str());
            return 1;
        }
        return flushed() ? 0 : 1;
    }
    // An empty file, or one that is not there or cannot be read: loading it says what it gives.
    richtext::Document document;
    if (const auto error = document.loadFile(path)) {
        std::fprintf(stderr, "rtftext: %s\n", error->message().c_str());
        return 1;
    }
    // A run at a time; a pair that a run's end splits is written whole with the next run.
    const richtext::DocumentText& text = document.text();
    std::u16string carried;
    std::string utf8;
    text.forEachRun(0, text.size(), [&](const char16_t* first, const char16_t* last, std::size_t) {
        carried.append(first, last);
        const bool split = last[-1] >= 0xD800 && last[-1] <= 0xDBFF;
        const std::size_t whole = carried.size() - (split ? 1 : 0);
        utf8 = richtext::utf16ToUtf8(std::u16string_view(carried).substr(0, whole));
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
        carried.erase(0, whole);
        return true;
    });
    utf8 = richtext::utf16ToUtf8(carried);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    return flushed() ? 0 : 1;
} catch (const std::bad_alloc&) {
    // As loading the file would say it.
    std::fprintf(stderr, "rtftext: %s\n",
                 richtext::IoError{path, "Not enough memory to read it"}.message().c_str());
    return 1;
}

int write(const char* path) {
    std::string input;
    if (!readAll(STDIN_FILENO, input)) {
        std::fprintf(stderr, "rtftext: standard input: %s\n", std::strerror(errno));
        return 1;
    }
    std::u16string text = richtext::utf8ToUtf16(input);
    std::string().swap(input); // the input's memory is not needed while saving
    // As typed or pasted into the text area, whose text the document always is.
    text.resize(richtext::normalizeLineBreaks(text.data(), text.size(), richtext::isTextAreaBreak));
    richtext::Document document;
    document.setText(std::move(text));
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
