// A process id that names no running process here, for tests of what the
// program does with work that ended runs left behind.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace pwtest {

// The id of a process that has ended (its parent has waited for it).
inline std::string EndedProcessId()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return std::to_string(child);
}

}  // namespace pwtest
