// The document buffer: the plain text of the open document, and the one place that reads and
// writes document files. Plain C++ and the standard library only.
#pragma once

#include "block_vector.h"
#include "io_error.h"
#include "rtf_reader.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace richtext {

struct SaveCalls;

// What reading a file found besides its text: its size, and what the user must hear of before
// the text is taken as the document.
struct LoadReport {
    std::size_t fileSize = 0;    // bytes
    std::size_t characters = 0;  // UTF-16 units of the text, a line break counting as one
    std::size_t lines = 1;       // line breaks plus one
    std::size_t longestLine = 0; // UTF-16 units of the longest line, its break left out
    ReadStatus status = ReadStatus::Ok;
    std::size_t damageOffset = 0; // UnbalancedGroups: the byte where the text that was read ends
    std::size_t invalidBytes = 0; // plain text read as UTF-8: bytes that were not, read as
                                  // Windows-1252
};

// A reason to refuse what was read, or nothing to take it.
using LoadCheck = std::function<std::optional<std::string>(const LoadReport&)>;

// The document's text, in blocks of a megabyte: an edit anywhere moves one block at most.
using DocumentText = BlockVector<char16_t, std::size_t{1} << 20>;

// The text a run at a time, as the RTF writer takes it (a TextRuns).
inline auto runsOf(const DocumentText& text) {
    return [&text](const std::function<void(std::u16string_view)>& run) {
        text.forEachRun(0, text.size(),
                        [&run](const char16_t* first, const char16_t* last, std::size_t) {
                            run(std::u16string_view(first, std::size_t(last - first)));
                            return true;
                        });
    };
}

class Document {
public:
    // The content as plain text, line breaks as '\n'; the reference holds until the next change.
    const DocumentText& text() const noexcept { return m_text; }
    void setText(DocumentText text) noexcept { m_text = std::move(text); }
    // When memory runs out (std::bad_alloc), the text is left as it was.
    void setText(std::u16string_view text) {
        DocumentText taken;
        taken.append(text.data(), text.size());
        m_text = std::move(taken);
    }

    // Replaces `count` characters from `position` with `with`; the range is clamped to the text,
    // as an edit reported by a text widget may run past its end. When memory runs out
    // (std::bad_alloc), the text is left as it was.
    void replace(std::size_t position, std::size_t count, std::u16string_view with);

    // Reads an RTF document (or plain text, when the file is not RTF) and replaces the content
    // with its text. `check`, when given, sees what was read before the content is replaced and
    // may refuse it with a reason, which becomes the error. `progress` counts the bytes of the
    // file read, and may stop the read up to the moment the content is replaced. On error or
    // when stopped the content is left as it was. Safe on another thread while nothing else uses
    // the document.
    std::optional<IoError> loadFile(const std::string& path, const LoadCheck& check = {},
                                    const Progress& progress = {});

    // Writes the content as an RTF document, replacing any file of that name only once the new
    // one is complete on disk. `progress` counts the bytes written, of a total guessed from the
    // text, and may stop the save up to that moment. On error or when stopped the existing file
    // is left as it was.
    std::optional<IoError> saveFile(const std::string& path, const Progress& progress = {}) const;

    // Tests make saves fail as a full disk would, through the calls a save makes to the system
    // (file_io.h); `calls` must outlive its use, nullptr restores the system's.
    void useSaveCalls(const SaveCalls* calls) noexcept { m_saveCalls = calls; }

private:
    DocumentText m_text;

    const SaveCalls* m_saveCalls = nullptr;
};

} // namespace richtext
