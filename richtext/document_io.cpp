// Placeholder I/O until the RTF reader and writer land: keeps the buffer usable end to end.
#include "document.h"

namespace richtext {

std::optional<IoError> Document::loadFile(const std::string& path)
{
    return IoError{path, "reading documents is not available in this build"};
}

std::optional<IoError> Document::saveFile(const std::string& path) const
{
    return IoError{path, "writing documents is not available in this build"};
}

} // namespace richtext
