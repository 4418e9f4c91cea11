// Linux: each test case runs in a fork of this process. The child writes its findings to a
// temporary file as it goes and its error output to another; the parent waits with a time
// limit and reads both.

#include "validate/test_runner.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "core/host_error.h"

namespace pmhost::validate {

namespace {

std::string readAll(std::FILE* file)
{
    std::fflush(file);
    std::rewind(file);
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, n);
    return text;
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
    const pid_t pid = fork();
    if (pid < 0)
        throw HostError(std::string("cannot start a child process: ") + std::strerror(errno));
    if (pid == 0) {
        dup2(fileno(errors.file), STDERR_FILENO);
        runInProcess(testCase, settings.seed, report.file);
        std::fflush(nullptr);
        _exit(0); // no exit handlers: the parent owns them (and the leak checker's report)
    }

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
    const std::string reportText = readAll(report.file);
    const std::string errorText = readAll(errors.file);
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
