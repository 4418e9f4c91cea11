#pragma once
// A program run to its end as a child process (POSIX builds), for its peak memory: what a
// memory goal is measured by, in tests and benchmarks alike.
//
// The peak is the child's own: its VmHWM, read when it is about to exit (a traced exit stop,
// where its memory is still there to read). The kernel's ru_maxrss would not do: a child
// started by vfork or fork takes the parent's resident size along as its own high-water mark
// until it runs the program, so a large parent hides a small child.

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pmtest {

// The VmHWM of process `pid` in KiB, or -1.
inline long residentHighWaterKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

// Runs `args` (args[0] a path) with standard output and error into `log`; returns the child's
// peak resident memory in KiB, or -1 when it could not start or did not exit with status 0.
inline long peakMemoryKiB(const std::vector<std::string>& args, const std::filesystem::path& log = "/dev/null")
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        dup2(out, 1);
        dup2(out, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out);
    if (pid < 0)
        return -1;
    // Traced, the first stop is at the program's start; from there on, stop once more as it
    // exits. Where tracing is not allowed (a sandbox), the child just runs and ru_maxrss is
    // what there is.
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return -1;
    long peak = -1;
    if (WIFSTOPPED(status)) {
        ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT));
        ptrace(PTRACE_CONT, pid, nullptr, nullptr);
        while (wait4(pid, &status, 0, &usage) == pid && WIFSTOPPED(status)) {
            long pass = 0;  // a signal the child was sent goes on to it
            if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)))
                peak = residentHighWaterKiB(pid);
            else if (WSTOPSIG(status) != SIGTRAP)
                pass = WSTOPSIG(status);
            ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(pass));
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return peak >= 0 ? peak : usage.ru_maxrss;
}

} // namespace pmtest
