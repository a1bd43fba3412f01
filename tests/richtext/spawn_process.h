// Starting a program from a test, its standard streams redirected to files.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// Files for a process's standard streams; an empty name leaves the stream as the test's own.
// Output files are created or truncated.
struct StandardStreams {
    std::string input;
    std::string output;
    std::string error;
    bool errorToOutput = false; // standard error goes where standard output goes
};

// Starts args[0] (searched in PATH when it has no '/') with `args` as its argument vector.
// Returns its process id, or -1 when it could not be started.
pid_t spawnProcess(std::vector<std::string> args, const StandardStreams& streams = {});

} // namespace testsupport
