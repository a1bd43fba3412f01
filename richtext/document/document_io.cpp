// The buffer's files: RTF (or plain text) in, RTF out, through the file helpers that keep an
// existing document safe.
#include "document.h"
#include "file_io.h"
#include "rtf_reader.h"
#include "rtf_writer.h"

#include <new>

namespace richtext {

std::optional<IoError> Document::loadFile(const std::string& path) {
    std::string bytes;
    if (auto error = readWholeFile(path, bytes))
        return error;
    ReadResult result = readDocument(bytes);
    if (!result.error.empty())
        return IoError{path, std::move(result.error)};
    setText(std::move(result.text));
    return std::nullopt;
}

std::optional<IoError> Document::saveFile(const std::string& path) const {
    // A save must never end the program: running out of memory for the RTF is one more reason
    // it failed, and the old file is still untouched then.
    try {
        return replaceFile(path, writeDocument(text()));
    } catch (const std::bad_alloc&) {
        return IoError{path, "Not enough memory"};
    }
}

} // namespace richtext
