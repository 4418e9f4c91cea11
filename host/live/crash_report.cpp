#include "live/crash_report.h"

#include <atomic>
#include <csignal>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <time.h>
#include <unistd.h>
#endif

#include "live/take_headers.h"

namespace pmhost {

namespace {

// What the handler reads: set before the handlers go in, cleared after they come out.
struct Report {
    const Engine* engine = nullptr;
    std::vector<std::string> lines;  // per instance: "pmhost: the processor ... crashed in process ("
    std::string audioThread;         // the audio thread, outside any processor
    std::string mainThread;          // any other thread
};
Report report;
std::atomic<bool> installed{false};
thread_local bool onAudioThread = false;
// 1 while the audio thread's handler waits for the main thread, 2 once that has written.
std::atomic<int> crashHandOver{0};
static_assert(std::atomic<int>::is_always_lock_free);

void pause1ms() noexcept;

// The audio thread's handler: lets the main thread write what reached it (bounded, should that
// thread be stuck itself).
void waitForMainThread() noexcept
{
    if (!onAudioThread)
        return;
    crashHandOver.store(1);
    for (int i = 0; i < 500 && crashHandOver.load() != 2; ++i)
        pause1ms();
}

// The line for the thread that faulted.
const std::string& lineForThisThread()
{
    if (!onAudioThread)
        return report.mainThread;
    const int32_t instance = report.engine->runningInstance();
    return instance >= 0 && static_cast<size_t>(instance) < report.lines.size() &&
                   !report.lines[static_cast<size_t>(instance)].empty()
               ? report.lines[static_cast<size_t>(instance)]
               : report.audioThread;
}

void fillReport(const Patch& patch, const Engine& engine)
{
    report.engine = &engine;
    report.lines.assign(patch.instances.size(), std::string());
    for (size_t i = 0; i < patch.instances.size(); ++i) {
        const PatchInstance& inst = patch.instances[i];
        if (inst.isPanel())
            continue;
        report.lines[i] = "pmhost: the processor \"" + inst.name + "\" (class \"" + inst.plugin->identifier +
                          "\" of " + patch.modules[static_cast<size_t>(inst.module)].file.filename().string() +
                          ") crashed in process (";
    }
    report.audioThread = "pmhost: the audio thread crashed outside the processors' process calls (";
    report.mainThread = "pmhost: the main thread (panels, windows, files) crashed (";
}

constexpr char kTake[] = "pmhost: the take's WAV headers now cover what was written\n";

} // namespace

void CrashReport::markAudioThread() noexcept
{
    onAudioThread = true;
}

bool CrashReport::audioThreadCrashed() noexcept
{
    return crashHandOver.load() == 1;
}

void CrashReport::written() noexcept
{
    crashHandOver.store(2);
}

#if defined(_WIN32)

namespace {

void pause1ms() noexcept
{
    Sleep(1);
}

LPTOP_LEVEL_EXCEPTION_FILTER previousFilter = nullptr;
void (*previousAbort)(int) = SIG_DFL;

void say(const char* text, size_t size)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(size), &written, nullptr);
}

const char* exceptionName(DWORD code)
{
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
        return "access violation";
    case EXCEPTION_ILLEGAL_INSTRUCTION:
        return "illegal instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        return "integer division by zero";
    case EXCEPTION_STACK_OVERFLOW:
        return "stack overflow";
    case EXCEPTION_IN_PAGE_ERROR:
        return "in-page error";
    case EXCEPTION_PRIV_INSTRUCTION:
        return "privileged instruction";
    default:
        return "exception";
    }
}

// Once: a second fault while reporting goes straight on.
void reportThisThread(const char* what, DWORD code)
{
    if (!installed.exchange(false))
        return;
    const std::string& line = lineForThisThread();
    say(line.data(), line.size());
    say(what, std::strlen(what));
    if (code != 0) {
        char hex[16] = " 0x";
        for (int i = 0; i < 8; ++i)
            hex[3 + i] = "0123456789ABCDEF"[(code >> (28 - 4 * i)) & 0xF];
        say(hex, 11);
    }
    say(")\n", 2);
    waitForMainThread();
    if (TakeHeaders::finishNow())
        say(kTake, sizeof kTake - 1);
}

LONG WINAPI onUnhandledException(EXCEPTION_POINTERS* info)
{
    const DWORD code = info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 0;
    reportThisThread(exceptionName(code), code);
    // The process ends here, with the exception's code as its exit status, rather than waiting
    // in a debugger's dialog that nobody sees.
    return EXCEPTION_EXECUTE_HANDLER;
}

void onAbort(int)
{
    reportThisThread("abort", 0);
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

} // namespace

CrashReport::CrashReport(const Patch& patch, const Engine& engine)
{
    fillReport(patch, engine);
    previousFilter = SetUnhandledExceptionFilter(onUnhandledException);
    previousAbort = std::signal(SIGABRT, onAbort);
    installed = true;
}

CrashReport::~CrashReport()
{
    if (installed.exchange(false)) {
        SetUnhandledExceptionFilter(previousFilter);
        std::signal(SIGABRT, previousAbort == SIG_ERR ? SIG_DFL : previousAbort);
    }
    report = Report{};
}

#else

namespace {

void pause1ms() noexcept
{
    const timespec wait{0, 1000000};
    nanosleep(&wait, nullptr);
}

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
struct sigaction previous[kSignalCount] {};


const char* signalName(int number)
{
    switch (number) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    default:
        return "a fatal signal";
    }
}

void say(const char* text, size_t size)
{
    while (size > 0) {
        const ssize_t n = write(STDERR_FILENO, text, size);
        if (n <= 0)
            return;
        text += n;
        size -= static_cast<size_t>(n);
    }
}

void onFatalSignal(int number, siginfo_t* info, void*)
{
    // Once: a second fault while reporting goes straight to the previous handler.
    if (installed.exchange(false)) {
        const std::string* line = &lineForThisThread();
        say(line->data(), line->size());
        const char* name = signalName(number);
        say(name, std::strlen(name));
        say(")\n", 2);
        waitForMainThread();
        if (TakeHeaders::finishNow())
            say(kTake, sizeof kTake - 1);
    }
    // The previous handler (the default: the end of the process with this signal) takes over.
    for (size_t i = 0; i < kSignalCount; ++i)
        if (kSignals[i] == number)
            sigaction(number, &previous[i], nullptr);
    // A fault returns to the faulting instruction, which faults again under the old handler; a
    // signal that was sent is sent again.
    if (info == nullptr || info->si_code <= 0)
        raise(number);
}

} // namespace

CrashReport::CrashReport(const Patch& patch, const Engine& engine)
{
    fillReport(patch, engine);

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &action, &previous[i]);
    installed = true;
}

CrashReport::~CrashReport()
{
    if (installed.exchange(false))
        for (size_t i = 0; i < kSignalCount; ++i)
            sigaction(kSignals[i], &previous[i], nullptr);
    report = Report{};
}

#endif

} // namespace pmhost
