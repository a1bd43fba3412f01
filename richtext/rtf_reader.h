// Reading a document file's bytes into its plain text: RTF when the bytes say so, else plain text
// in whichever of the usual encodings the bytes are in. Bytes in, text out; no I/O, no exceptions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace richtext {

// How the bytes were read. Anything but NotText still gives text: a damaged RTF file gives the
// text before the damage, as word processors show it.
enum class ReadStatus {
    Ok,
    PlainText,        // not RTF: decoded as UTF-8, UTF-16 or Windows-1252
    UnbalancedGroups, // RTF whose groups are still open at the end of the bytes (truncated)
    NotText,          // not RTF and not text (NUL bytes outside UTF-16): `error` says why
};

struct ReadResult {
    std::u16string text;
    std::string error; // empty when the bytes were read
    ReadStatus status = ReadStatus::Ok;
    std::size_t errorOffset = 0; // where the damage starts, for UnbalancedGroups and NotText
};

// RTF when the bytes begin with "{\rtf", otherwise plain text (UTF-8 with or without BOM, UTF-16
// LE/BE with BOM, else Windows-1252; CRLF and CR become '\n'). Never throws.
ReadResult readDocument(std::string_view bytes);

// The two halves of readDocument, for callers that know what they hold.
ReadResult readRtf(std::string_view bytes);
ReadResult readPlainText(std::string_view bytes);

} // namespace richtext
