// The buffer's files: RTF (or plain text) in, RTF out, through the file helpers that keep an
// existing document safe.
#include "document.h"
#include "file_io.h"
#include "rtf_reader.h"
#include "rtf_writer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

namespace richtext {

namespace {

// Takes a read's text into blocks as it comes.
class IntoBlocks final : public Utf16Sink {
public:
    explicit IntoBlocks(DocumentText& text)
        : m_text(text) {}
    void write(std::u16string_view units) override { m_text.append(units.data(), units.size()); }

private:
    DocumentText& m_text;
};

} // namespace

std::optional<IoError> Document::loadFile(const std::string& path, const LoadCheck& check,
                                          const Progress& progress) {
    ReadResult result;
    DocumentText text;
    std::size_t fileSize = 0;
    // Running out of memory while reading is one more reason the file cannot be opened: the
    // content is still as it was.
    try {
        std::string bytes; // gone before the check, which counts on the memory it held
        // The bar runs its first half as the file is read and its second as its text is made,
        // which takes longer than reading a file the system holds in memory already.
        const Progress reading =
            !progress ? Progress() : [&](std::uint64_t done, std::uint64_t total) {
                return progress(done, 2 * total);
            };
        if (auto error = readWholeFile(path, bytes, reading))
            return error;
        fileSize = bytes.size();
        const GoOn decoding = !progress ? GoOn() : [&](std::size_t done) {
            return progress(fileSize + done, 2 * fileSize);
        };
        // Decoded into blocks a slice at a time: the text is never held whole but there.
        IntoBlocks into(text);
        result = readDocument(bytes, into, decoding);
    } catch (const std::bad_alloc&) {
        return IoError{path, "Not enough memory to read it"};
    }
    if (result.stopped || (progress && !progress(2 * fileSize, 2 * fileSize)))
        return IoError::stopped(path);
    if (!result.error.empty())
        return IoError{path, std::move(result.error)};
    if (check) {
        // A scan of a large document's units one at a time took a sixth of its Open: the breaks
        // are found by memchr() over the units' bytes instead, which passes over every other
        // byte 0x0A (the low byte of U+010A, say, or a high byte) by looking at its unit.
        std::size_t lines = 1, longestLine = 0, lineStart = 0;
        bool stopped = false;
        text.forEachRun(
            0, text.size(), [&](const char16_t* first, const char16_t* last, std::size_t index) {
                const char* const bytes = reinterpret_cast<const char*>(first);
                const std::size_t byteCount = std::size_t(last - first) * sizeof(char16_t);
                for (std::size_t from = 0; from < byteCount;) {
                    const std::size_t to = std::min(byteCount, from + 2 * goOnStep);
                    for (const char* hit;
                         from < to && (hit = static_cast<const char*>(std::memchr(
                                           bytes + from, '\n', to - from))) != nullptr;) {
                        const auto at = std::size_t(hit - bytes);
                        from = at + 1;
                        if (at % 2 != 0 || first[at / 2] != u'\n')
                            continue;
                        ++lines;
                        longestLine = std::max(longestLine, index + at / 2 - lineStart);
                        lineStart = index + at / 2 + 1;
                        from = at + 2;
                    }
                    from = std::max(from, to);
                    if (progress && !progress(2 * fileSize, 2 * fileSize)) {
                        stopped = true;
                        return false;
                    }
                }
                return true;
            });
        if (stopped)
            return IoError::stopped(path);
        longestLine = std::max(longestLine, text.size() - lineStart);
        const LoadReport report{
            .fileSize = fileSize,
            .characters = text.size(),
            .lines = lines,
            .longestLine = longestLine,
            .status = result.status,
            .damageOffset = result.status == ReadStatus::UnbalancedGroups ? result.errorOffset : 0,
            .invalidBytes = result.invalidBytes,
        };
        if (std::optional<std::string> refusal = check(report))
            return IoError{path, std::move(*refusal)};
        if (progress && !progress(2 * fileSize, 2 * fileSize))
            return IoError::stopped(path);
    }
    setText(std::move(text));
    return std::nullopt;
}

std::optional<IoError> Document::saveFile(const std::string& path, const Progress& progress) const {
    // A save must never end the program: running out of memory for the RTF is one more reason
    // it failed, and the old file is still untouched then.
    try {
        // Written as it is made: a large document's RTF is never held whole, so a save neither
        // faults in nor leaves behind a buffer of its size.
        const DocumentText& content = text();
        // A plain text's RTF has about a byte for each character; the bar stops short of its
        // end for one that has more.
        const Progress written = !progress ? Progress() : [&](std::uint64_t done, std::uint64_t) {
            return progress(done, std::max<std::uint64_t>(done + 1, content.size()));
        };
        const TextRuns runs = runsOf(content);
        return replaceFile(
            path,
            [&runs](const std::function<void(std::string_view)>& piece) {
                writeDocument(runs, piece);
            },
            m_saveCalls ? *m_saveCalls : systemSaveCalls(), written);
    } catch (const std::bad_alloc&) {
        return IoError{path, "Not enough memory"};
    }
}

} // namespace richtext
