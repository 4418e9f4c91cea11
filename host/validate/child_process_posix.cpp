// Linux: each test case runs in a fork of this process, the leader of a process group of its
// own, its address space limited to the settings' memory limit. The child writes its findings
// to a temporary file as it goes; its standard output and error output go to pipes that the
// parent reads while it waits with a time limit, keeping the first kOutputKept bytes of the
// one and the last kErrorTail of the other, so neither the terminal nor a file takes what a
// module writes without end. Then it ends whatever the test left running: the child's process
// group, and any process that left the group (a new session, say) but, being a descendant, was
// handed to this process when its parent ended (this process is their reaper).

#include "validate/test_runner.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <new>
#include <string>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <set>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/host_error.h"

namespace pmhost::validate {

namespace {

// At most the last `limit` bytes of the file: a child may write without end, the parent keeps
// only what can tell it why the child ended.
std::string readTail(std::FILE* file, long limit)
{
    std::fflush(file);
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    const long start = size > limit ? size - limit : 0;
    std::fseek(file, start, SEEK_SET);
    std::string text;
    char buffer[4096];
    size_t n;
    while (text.size() < static_cast<size_t>(limit) && (n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    if (start <= 0)
        return text;
    // Put together piece by piece: gcc 12 takes "literal" + std::string for an overlapping copy.
    std::string marked = "[";
    marked += std::to_string(start);
    marked += " bytes before this left out]\n";
    marked += text;
    return marked;
}

constexpr long kErrorTail = 64 * 1024;
constexpr long kReportLimit = 4 * 1024 * 1024;
constexpr size_t kOutputKept = 4 * 1024;
// The child's exit status when an allocation fails under the memory limit.
constexpr int kMemoryLimitStatus = 86;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kAddressSpaceLimitable = false; // a sanitizer reserves terabytes of address space
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kAddressSpaceLimitable = false;
#else
constexpr bool kAddressSpaceLimitable = true;
#endif
#else
constexpr bool kAddressSpaceLimitable = true;
#endif

// What a pipe from the child brought: the first `keepFirst` bytes, or the last `keepLast`.
struct PipeText {
    int fd = -1;
    size_t keepFirst = 0;
    size_t keepLast = 0;
    std::string text;
    uint64_t total = 0;

    // Reads what is there now; false at the end (the writers all closed).
    bool drain()
    {
        char buffer[16384];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n == 0)
                return false;
            if (n < 0)
                return errno == EAGAIN || errno == EINTR;
            total += static_cast<uint64_t>(n);
            if (keepFirst > 0) {
                if (text.size() < keepFirst)
                    text.append(buffer, std::min(static_cast<size_t>(n), keepFirst - text.size()));
            } else {
                text.append(buffer, static_cast<size_t>(n));
                if (text.size() > 2 * keepLast)
                    text.erase(0, text.size() - keepLast);
            }
        }
    }
    std::string kept() const
    {
        if (keepFirst > 0)
            return text;
        if (total <= text.size() && text.size() <= keepLast)
            return text;
        const size_t from = text.size() > keepLast ? text.size() - keepLast : 0;
        // Put together piece by piece, as readTail does.
        std::string marked = "[";
        marked += std::to_string(total - (text.size() - from));
        marked += " bytes before this left out]\n";
        marked.append(text, from);
        return marked;
    }
};

void closeBoth(int (&fds)[2])
{
    for (int& fd : fds)
        if (fd >= 0) {
            ::close(fd);
            fd = -1;
        }
}

// In the child: no more address space than the limit, and an allocation refused under it ends
// the child with kMemoryLimitStatus, so the parent can say so.
void limitMemory(uint64_t mebibytes)
{
    if (mebibytes == 0 || !kAddressSpaceLimitable)
        return;
    const rlim_t bytes = static_cast<rlim_t>(mebibytes) << 20;
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
    std::set_new_handler([] {
        static const char message[] = "pmhost validate: an allocation failed under the memory limit\n";
        [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message, sizeof message - 1);
        _exit(kMemoryLimitStatus);
    });
}

// This process's children, from every thread's list.
std::set<pid_t> ownChildren()
{
    std::set<pid_t> children;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return children;
    while (const dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.')
            continue;
        std::ifstream list(std::string("/proc/self/task/") + task->d_name + "/children");
        pid_t pid = 0;
        while (list >> pid)
            children.insert(pid);
    }
    closedir(tasks);
    return children;
}

// Ends the test's process group and every child of this process that was not there before the
// test began, and reaps them; again while new ones appear (a process may fork as it is ended).
void endWhatTheTestLeft(pid_t group, const std::set<pid_t>& before)
{
    kill(-group, SIGKILL);
    for (int round = 0; round < 100; ++round) {
        bool found = false;
        for (pid_t pid : ownChildren()) {
            if (before.count(pid))
                continue;
            found = true;
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        kill(-group, SIGKILL);
        if (!found)
            return;
    }
}

struct TempFile {
    std::FILE* file = std::tmpfile();
    ~TempFile()
    {
        if (file)
            std::fclose(file);
    }
};

} // namespace

void prepareChild() {}

Outcome runInChild(const TestCase& testCase, size_t, const RunSettings& settings)
{
    TempFile report;
    if (!report.file)
        throw HostError("cannot create a temporary file for a test's report");
    int outputPipe[2] = {-1, -1};
    int errorPipe[2] = {-1, -1};
    if (pipe2(outputPipe, O_CLOEXEC) != 0 || pipe2(errorPipe, O_CLOEXEC) != 0) {
        const int error = errno;
        closeBoth(outputPipe);
        throw HostError(std::string("cannot make a pipe for a test's output: ") + std::strerror(error));
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // Descendants whose parents end come to this process, so that they can be ended too.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const std::set<pid_t> before = ownChildren();
    const pid_t pid = fork();
    if (pid < 0) {
        const int error = errno;
        closeBoth(outputPipe);
        closeBoth(errorPipe);
        throw HostError(std::string("cannot start a child process: ") + std::strerror(error));
    }
    if (pid == 0) {
        setpgid(0, 0);
        dup2(outputPipe[1], STDOUT_FILENO);
        dup2(errorPipe[1], STDERR_FILENO);
        limitMemory(settings.memoryLimitMiB);
        runInProcess(testCase, settings.seed, report.file);
        std::fflush(nullptr);
        _exit(0); // no exit handlers: the parent owns them (and the leak checker's report)
    }

    setpgid(pid, pid);  // as the child does: whichever runs first
    ::close(outputPipe[1]);
    ::close(errorPipe[1]);
    PipeText output{outputPipe[0], kOutputKept, 0, {}, 0};
    PipeText errors{errorPipe[0], 0, static_cast<size_t>(kErrorTail), {}, 0};
    for (int fd : {output.fd, errors.fd})
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings.timeoutSeconds);
    bool hung = false;
    bool outputOpen = true, errorsOpen = true;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            hung = true;
            break;
        }
        // Reading as the child writes keeps it from blocking on a full pipe; a pipe that is
        // closed (by a module, say) is no longer watched.
        pollfd watched[2] = {{outputOpen ? output.fd : -1, POLLIN, 0}, {errorsOpen ? errors.fd : -1, POLLIN, 0}};
        ::poll(watched, 2, 2);
        if (outputOpen)
            outputOpen = output.drain();
        if (errorsOpen)
            errorsOpen = errors.drain();
    }
    endWhatTheTestLeft(pid, before);
    output.drain();
    errors.drain();
    ::close(output.fd);
    ::close(errors.fd);
    const std::string reportText = readTail(report.file, kReportLimit);
    const std::string errorText = errors.kept();
    Outcome outcome;
    if (hung) {
        outcome = timeoutOutcome(settings.timeoutSeconds, reportText, errorText);
    } else if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = strsignal(sig);
        outcome = crashOutcome("signal " + std::to_string(sig) + " (" + (name ? name : "?") + ")", reportText, errorText);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) == kMemoryLimitStatus) {
        outcome = crashOutcome("an allocation past the memory limit of " + std::to_string(settings.memoryLimitMiB) +
                                   " MiB (--memory-limit)",
                               reportText, errorText);
    } else {
        const ChildReport child = readChildReport(reportText);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !child.finished)
            outcome = crashOutcome("exited with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1),
                                   reportText, errorText);
        else
            outcome = child.outcome;
    }
    outcome.output = output.text;
    outcome.outputBytes = output.total;
    return outcome;
}

} // namespace pmhost::validate
