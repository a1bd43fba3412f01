// The buffer's files: RTF (or plain text) in, RTF out, through the file helpers that keep an
// existing document safe.
#include "document.h"
#include "file_io.h"
#include "rtf_reader.h"
#include "rtf_writer.h"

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
    return replaceFile(path, writeDocument(text()));
}

} // namespace richtext
