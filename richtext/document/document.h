// The document buffer: the plain text of the open document, and the one place that reads and
// writes document files. Plain C++ and the standard library only.
#pragma once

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

class Document {
public:
    // The content as plain text, line breaks as '\n'. After edits away from the end this first
    // closes the gap they left (a move of the text behind it); the reference holds until the next
    // change.
    const std::u16string& text() const noexcept {
        closeGap();
        return m_buffer;
    }
    void setText(std::u16string text) noexcept {
        m_buffer = std::move(text);
        m_gapStart = m_buffer.size();
        m_gapLength = 0;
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
    void closeGap() const noexcept;
    // Puts the gap at `position` with the `count` characters after it taken in. Only the text
    // between the old gap and the range moves; what the range removes is never moved.
    void openGap(std::size_t position, std::size_t count);

    // A gap buffer: the text lies on both sides of a run of unused characters, so a run of edits
    // in one place of a large text moves only what they touch, not everything behind them.
    // text() closes the gap on demand; the storage is the same string either way.
    mutable std::u16string m_buffer;
    mutable std::size_t m_gapStart = 0;
    mutable std::size_t m_gapLength = 0;

    const SaveCalls* m_saveCalls = nullptr;
};

} // namespace richtext
