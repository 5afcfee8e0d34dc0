// A program found on PATH started with its standard output thrown away,
// for the benchmarks that time a system tool beside our code.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>

extern char** environ;

namespace benchtool {

// False when the program could not be started.
inline bool SpawnQuiet(char* const argv[], pid_t* pid)
{
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    int rc = posix_spawnp(pid, argv[0], &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0;
}

} // namespace benchtool
