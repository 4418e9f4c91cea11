/*
 * Signal 0 tests whether a PID exists; EPERM means it exists under another user, so it counts as
 * running.
 */
#include "core/temporary_files.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

namespace pmhost {

bool processRuns(long pid)
{
    if (pid == static_cast<long>(getpid()))
        return true;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

void removeFileNow(const std::filesystem::path::value_type* file) noexcept
{
    unlink(file);
}

} // namespace pmhost
