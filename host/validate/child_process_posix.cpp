// Linux: each test case runs in a fork of this process, the leader of a process group of its
// own. The child writes its findings to a temporary file as it goes and its error output to
// another; the parent waits with a time limit and reads the findings and the end of the error
// output. Then it ends whatever the test left running: the child's process group, and any
// process that left the group (a new session, say) but, being a descendant, was handed to this
// process when its parent ended (this process is their reaper).

#include "validate/test_runner.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <dirent.h>
#include <fstream>
#include <set>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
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
    TempFile report, errors;
    if (!report.file || !errors.file)
        throw HostError("cannot create a temporary file for a test's report");
    std::fflush(stdout);
    std::fflush(stderr);
    // Descendants whose parents end come to this process, so that they can be ended too.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const std::set<pid_t> before = ownChildren();
    const pid_t pid = fork();
    if (pid < 0)
        throw HostError(std::string("cannot start a child process: ") + std::strerror(errno));
    if (pid == 0) {
        setpgid(0, 0);
        dup2(fileno(errors.file), STDERR_FILENO);
        runInProcess(testCase, settings.seed, report.file);
        std::fflush(nullptr);
        _exit(0); // no exit handlers: the parent owns them (and the leak checker's report)
    }

    setpgid(pid, pid);  // as the child does: whichever runs first
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings.timeoutSeconds);
    bool hung = false;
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
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    endWhatTheTestLeft(pid, before);
    const std::string reportText = readTail(report.file, kReportLimit);
    const std::string errorText = readTail(errors.file, kErrorTail);
    if (hung)
        return timeoutOutcome(settings.timeoutSeconds, reportText, errorText);
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        const char* name = strsignal(sig);
        return crashOutcome("signal " + std::to_string(sig) + " (" + (name ? name : "?") + ")", reportText, errorText);
    }
    const ChildReport child = readChildReport(reportText);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !child.finished)
        return crashOutcome("exited with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1),
                            reportText, errorText);
    return child.outcome;
}

} // namespace pmhost::validate
