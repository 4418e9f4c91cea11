// Tests run in this process (validate --in-process): what a module can do to the process that
// can be noticed and named. A module that calls exit() or quick_exit() during a test ends the
// run with exit status 1 and the test's name on the error output (never 0 with no table); a
// test that closes or replaces descriptor 0, 1 or 2, or changes the working directory, has it
// put back and fails. A crash, a hang or _exit() cannot be caught in process: those need the
// child processes. On Windows a crash (a C++ exception no one catches among them) at least
// names the exception and the test on the error output before the run ends with status 1.

#include "validate/test_runner.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#if defined(_WIN32)
#include <windows.h>

#include <cstdio>
#include <io.h>
#define pm_dup _dup
#define pm_dup2 _dup2
#define pm_close _close
#define pm_write _write
#define pm_exit _exit
#define pm_fstat _fstat64
using pm_stat_t = struct _stat64;
#else
#include <unistd.h>
#define pm_dup dup
#define pm_dup2 dup2
#define pm_close close
#define pm_write write
#define pm_exit _exit
#define pm_fstat fstat
using pm_stat_t = struct stat;
#endif

namespace pmhost::validate {

namespace {

// The message for a module that ends the process mid-test, made before the test starts: the
// exit handler only writes it.
std::string g_endedMessage;
std::string g_crashMessage;
bool g_inTest = false;

void endedDuringTest()
{
    if (!g_inTest)
        return;
    [[maybe_unused]] const auto written =
        pm_write(2, g_endedMessage.data(), static_cast<unsigned>(g_endedMessage.size()));
    pm_exit(1);
}

#if defined(_WIN32)
// An exception the process does not survive (a C++ exception no handler takes, an access
// violation) would end it without a word: the test and the exception are named first.
LONG WINAPI endWithCrashMessage(EXCEPTION_POINTERS* info)
{
    const auto code = static_cast<uint32_t>(info->ExceptionRecord->ExceptionCode);
    const char* name = exceptionName(code);
    char text[200];
    const int n = std::snprintf(text, sizeof text, "\npmhost validate: exception 0x%08X%s%s%s", code, name ? " (" : "",
                                name ? name : "", name ? ")" : "");
    if (g_inTest && n > 0) {
        [[maybe_unused]] const auto a = pm_write(2, text, static_cast<unsigned>(n));
        // The rest of the exit message: " during test ...".
        const std::string& rest = g_crashMessage;
        [[maybe_unused]] const auto b = pm_write(2, rest.data(), static_cast<unsigned>(rest.size()));
    }
    TerminateProcess(GetCurrentProcess(), 1);
    return EXCEPTION_EXECUTE_HANDLER;
}
#endif

void installExitGuard()
{
    static const bool installed = [] {
        std::atexit(endedDuringTest);
#if defined(_WIN32)
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
        SetUnhandledExceptionFilter(endWithCrashMessage);
#else
        std::at_quick_exit(endedDuringTest);
#endif
        return true;
    }();
    (void)installed;
}

struct Descriptor {
    int saved = -1;
    bool open = false;
    pm_stat_t before{};
};

bool sameFile(const pm_stat_t& a, const pm_stat_t& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_mode == b.st_mode;
}

const char* const kStandardNames[] = {"standard input", "standard output", "standard error"};

} // namespace

Outcome runInProcessGuarded(const TestCase& testCase, uint64_t seed)
{
    installExitGuard();
    g_endedMessage = "\npmhost validate: the module ended the process during test \"" + std::string(testCase.test->name) +
                     " " + testCase.className() + "\" (exit() in the module); the run is incomplete. Without "
                     "--in-process each test runs in a child process of its own.\n";
    g_crashMessage = " during test \"" + std::string(testCase.test->name) + " " + testCase.className() +
                     "\": the run is incomplete. Without --in-process each test runs in a child process of its own.\n";
    Descriptor descriptors[3];
    for (int fd = 0; fd < 3; ++fd) {
        descriptors[fd].open = pm_fstat(fd, &descriptors[fd].before) == 0;
        descriptors[fd].saved = descriptors[fd].open ? pm_dup(fd) : -1;
    }

    // Later tests, and the --json file named relative to it, need the working directory the
    // run started in.
    std::error_code ec;
    const std::filesystem::path directory = std::filesystem::current_path(ec);

    g_inTest = true;
    Outcome outcome = runInProcess(testCase, seed);
    g_inTest = false;

    std::string moved;
    std::error_code nowError;
    const std::filesystem::path now = std::filesystem::current_path(nowError);
    if (!ec && (nowError || now != directory)) {
        std::filesystem::current_path(directory, nowError);
        moved = "changed the working directory" + (nowError ? std::string() : " to " + now.string()) + " (put back)";
    }

    std::string changed;
    for (int fd = 0; fd < 3; ++fd) {
        Descriptor& d = descriptors[fd];
        if (d.saved < 0)
            continue;
        pm_stat_t now{};
        if (pm_fstat(fd, &now) != 0 || !sameFile(now, d.before)) {
            pm_dup2(d.saved, fd);
            changed += std::string(changed.empty() ? "" : ", ") + "descriptor " + std::to_string(fd) + " (" +
                       kStandardNames[fd] + ")";
        }
        pm_close(d.saved);
    }
    if (!changed.empty() && outcome.result != Result::Crashed) {
        outcome.result = Result::Failed;
        outcome.detail = "the test closed or replaced " + changed + " (put back)" +
                         (outcome.detail.empty() ? "" : "; " + outcome.detail);
    }
    if (!moved.empty() && outcome.result != Result::Crashed) {
        outcome.result = Result::Failed;
        outcome.detail = "the test " + moved + (outcome.detail.empty() ? "" : "; " + outcome.detail);
    }
    return outcome;
}

} // namespace pmhost::validate
