// Why a file could not be read or written, for a message to the user.
#pragma once

#include <string>

namespace richtext {

struct IoError {
    std::string path;
    std::string reason;

    std::string message() const { return path + ": " + reason; }
};

} // namespace richtext
