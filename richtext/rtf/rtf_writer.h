// Writes the buffer's plain text as an RTF 1.x document.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace richtext {

// An RTF document whose text is exactly `text`: "\n" becomes \par (followed by a line break in the
// file, which RTF ignores), a tab \tab, `\`, `{` and `}` are escaped, and every other character
// outside printable ASCII, control characters included, becomes \uN (one per UTF-16 unit, so a
// character beyond the BMP is a surrogate pair) with a one-byte fallback, written as \'hh: its
// Windows-1252 byte where it has one, else "?" (\'3f). The header declares Windows-1252, \uc1, a
// single font and NiMo as the generator; \pard\plain\f0 comes before the text.
std::string writeDocument(std::u16string_view text);

// The same bytes, handed to `sink` in pieces of about `pieceSize` bytes as they are made, so that
// a large document is never held whole as RTF.
void writeDocument(std::u16string_view text, const std::function<void(std::string_view)>& sink,
                   std::size_t pieceSize = std::size_t{1} << 20);

// A text given a run at a time: `runs` calls its argument with each run, in order. A run may end
// between the two halves of a surrogate pair.
using TextRuns = std::function<void(const std::function<void(std::u16string_view)>&)>;

// The same bytes for the text the runs make up, so that a text kept in pieces is never copied
// whole to be written.
void writeDocument(const TextRuns& runs, const std::function<void(std::string_view)>& sink,
                   std::size_t pieceSize = std::size_t{1} << 20);

} // namespace richtext
