// Deadlines of tests, in milliseconds, stretched by NIMO_TIMEOUT_SCALE: CTest sets it from the
// build (the sanitizers run slower) and from the machine's load. A deadline only catches what
// never happens; a passing test waits no longer than it has to.
#pragma once

#include <cstdlib>

inline int deadlineMs(int ms) {
    const char* scale = std::getenv("NIMO_TIMEOUT_SCALE");
    const long factor = scale ? std::strtol(scale, nullptr, 10) : 1;
    return factor > 1 ? int(ms * factor) : ms;
}
