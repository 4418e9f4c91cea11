// Tests run in this process (validate --in-process): what a module can do to the process that
// can be noticed and named. A module that calls exit() or quick_exit() during a test ends the
// run with exit status 1 and the test's name on the error output (never 0 with no table); a
// test that closes or replaces descriptor 0, 1 or 2, or changes the working directory, has it
// put back and fails. A crash, a hang or _exit() cannot be caught in process: those need the
// child processes.

#include "validate/test_runner.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

#if defined(_WIN32)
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
bool g_inTest = false;

void endedDuringTest()
{
    if (!g_inTest)
        return;
    [[maybe_unused]] const auto written =
        pm_write(2, g_endedMessage.data(), static_cast<unsigned>(g_endedMessage.size()));
    pm_exit(1);
}

void installExitGuard()
{
    static const bool installed = [] {
        std::atexit(endedDuringTest);
#if !defined(_WIN32)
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
