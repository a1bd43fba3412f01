// Why a file could not be read or written, for a message to the user.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace richtext {

struct IoError {
    std::string path;
    std::string reason;
    // Stopped because the caller asked it to (see Progress), not failed: nothing to tell the
    // user, and nothing changed.
    bool cancelled = false;
    // The errno of the system call that failed, for choosing what to tell the user: the reason's
    // words are the system's, in the user's language, and cannot be told apart reliably. 0 when
    // the cause is not a system call's.
    int code = 0;

    static IoError stopped(const std::string& path) { return {path, "Cancelled", true}; }

    std::string message() const { return path + ": " + reason; }
};

// How far a long read or write has got, told on the thread that does it every few megabytes and
// at least once: `done` bytes of `total` (0 when not known). Returning false stops the work, which
// then ends as if it had not begun, with an IoError that says it was cancelled.
using Progress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

} // namespace richtext
