// Whether a document file is RTF, and where its RTF is: the one answer that Open and the question
// asked before a file is replaced both go by, so that they never disagree about what a file is.
#pragma once

#include "text_encoding.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace richtext {

// What may follow the brace that ends an RTF document without being part of it: blank space, NUL
// bytes, DOS end-of-file bytes (0x1A) and stray closing braces. Anything else after it is text
// that the document's end cut off.
inline constexpr std::string_view kAfterRtfEnd{" \t\r\n\0\x1A}", 7};

// The RTF that a file holds. It begins at "{\rtf", after a UTF-8 BOM or blank space, which some
// programs put first. A file saved as UTF-16 or UTF-32 text with its BOM (a script's output
// redirected, a StreamWriter's default) holds RTF when its text does: that text is turned back
// into the bytes it was read from, each character its Windows-1252 byte, or \uN? where that page
// has none. Views into the file: it must outlive this.
class RtfInFile {
public:
    explicit RtfInFile(std::string_view file);
    RtfInFile(const RtfInFile&) = delete; // bytes() may view a string of its own
    RtfInFile& operator=(const RtfInFile&) = delete;

    bool found() const noexcept { return m_found; }
    // The RTF from "{\rtf" on; empty when the file holds none.
    std::string_view bytes() const noexcept { return m_rtf; }
    // Where in the file the byte at `offset` of bytes() came from; an offset at the end gives the
    // file's end.
    std::size_t fileOffset(std::size_t offset) const;

private:
    std::string_view m_file;
    std::optional<ByteOrderMark> m_bom;
    std::string m_transcoded; // the text of a Unicode file, back in bytes
    std::string_view m_rtf;
    bool m_found = false;
};

} // namespace richtext
