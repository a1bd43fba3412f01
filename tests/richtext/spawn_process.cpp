/*
 * Turns the stream names into file actions and the arguments into a C array, then starts the
 * child, which carries out the actions in the order they were added.
 */
#include "spawn_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

namespace testsupport {

pid_t spawnProcess(std::vector<std::string> args, const StandardStreams& streams) {
    if (args.empty())
        return -1;
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    // By reference, because argv points into the strings of args, which must stay unchanged until
    // the spawn returns.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    constexpr int kWrite = O_WRONLY | O_CREAT | O_TRUNC;
    if (!streams.input.empty())
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, streams.input.c_str(), O_RDONLY,
                                         0);
    if (!streams.output.empty())
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, streams.output.c_str(), kWrite,
                                         0644);
    // Added after the output's open, so that descriptor 2 duplicates the already redirected
    // descriptor 1; streams.error is then ignored.
    if (streams.errorToOutput)
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    else if (!streams.error.empty())
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, streams.error.c_str(), kWrite,
                                         0644);
    pid_t pid = -1;
    // Failure comes back as a non-zero return value, not through errno.
    const int result = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0 ? pid : -1;
}

} // namespace testsupport
