// Windows: each test case runs in a second pmhost (pmhost validate --run-one N --report FILE
// MODULE), whose error output goes to a file. The parent waits with a time limit and reads
// the report and the end of the error output; an exception that killed the child shows as its
// code. The child runs in a job object of its own, and every process it started goes with the
// job when the test is over.

#include "validate/test_runner.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <fstream>

#include "core/host_error.h"

namespace pmhost::validate {

namespace {

// At most the last `limit` bytes of the file: a child may write without end, the parent keeps
// only what can tell it why the child ended.
std::string readTail(const std::filesystem::path& file, std::streamoff limit)
{
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    const std::streamoff size = in.tellg();
    const std::streamoff start = size > limit ? size - limit : 0;
    in.seekg(start);
    std::string text(static_cast<size_t>(size - start), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (start <= 0)
        return text;
    // Put together piece by piece: gcc 12 takes "literal" + std::string for an overlapping copy.
    std::string marked = "[";
    marked += std::to_string(start);
    marked += " bytes before this left out]\n";
    marked += text;
    return marked;
}

constexpr std::streamoff kErrorTail = 64 * 1024;
constexpr std::streamoff kReportLimit = 4 * 1024 * 1024;

// A job that ends every process in it when its handle is closed, each process held to
// `memoryMiB` of committed memory (0: no limit).
HANDLE jobEndingOnClose(uint64_t memoryMiB)
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (memoryMiB > 0) {
        limits.BasicLimitInformation.LimitFlags |= JOB_OBJECT_LIMIT_PROCESS_MEMORY;
        limits.ProcessMemoryLimit = static_cast<SIZE_T>(memoryMiB) << 20;
    }
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    return job;
}

std::wstring quoted(const std::wstring& arg)
{
    std::wstring out = L"\"";
    for (wchar_t c : arg) {
        if (c == L'"')
            out += L'\\';
        out += c;
    }
    return out + L"\"";
}

std::filesystem::path tempFile(const char* what)
{
    static std::atomic<unsigned> counter{0};
    return std::filesystem::temp_directory_path() /
           ("pmhost-validate-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++) + "-" + what);
}

LONG WINAPI endWithExceptionCode(EXCEPTION_POINTERS* info)
{
    TerminateProcess(GetCurrentProcess(), info->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void prepareChild()
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(endWithExceptionCode);
}

Outcome runInChild(const TestCase& testCase, size_t index, const RunSettings& settings)
{
    const std::filesystem::path report = tempFile("report.txt");
    const std::filesystem::path errors = tempFile("errors.txt");

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE errorFile = CreateFileW(errors.wstring().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (errorFile == INVALID_HANDLE_VALUE)
        throw HostError("cannot create " + errors.string());

    std::wstring command = quoted(settings.program.wstring()) + L" validate --run-one " + std::to_wstring(index) +
                           L" --seed " + std::to_wstring(settings.seed) + L" --report " + quoted(report.wstring()) +
                           L" " + quoted(testCase.subject.module.wstring());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = errorFile;
    startup.hStdError = errorFile;
    PROCESS_INFORMATION process{};
    // No error dialogs in the child: a crash must end it, not wait for someone to click.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    // Suspended until it is in its job, so that nothing it starts escapes the job.
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr,
                                        nullptr, &startup, &process);
    SetErrorMode(previousMode);
    CloseHandle(errorFile);
    if (!started)
        throw HostError("cannot start " + settings.program.string() + " for a test (error " +
                        std::to_string(GetLastError()) + ")");
    HANDLE job = jobEndingOnClose(settings.memoryLimitMiB);
    if (!job || !AssignProcessToJobObject(job, process.hProcess)) {
        const DWORD error = GetLastError();
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        if (job)
            CloseHandle(job);
        throw HostError("cannot put a test's process in a job of its own (error " + std::to_string(error) + ")");
    }
    ResumeThread(process.hThread);

    const DWORD waited = WaitForSingleObject(process.hProcess, static_cast<DWORD>(settings.timeoutSeconds) * 1000u);
    bool hung = false;
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        hung = true;
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Whatever the test started ends with it.
    TerminateJobObject(job, 1);
    CloseHandle(job);

    const std::string reportText = readTail(report, kReportLimit);
    const std::string errorText = readTail(errors, kErrorTail);
    std::error_code ec;
    std::filesystem::remove(report, ec);
    std::filesystem::remove(errors, ec);

    if (hung)
        return timeoutOutcome(settings.timeoutSeconds, reportText, errorText);
    const ChildReport child = readChildReport(reportText);
    if (code != 0 || !child.finished) {
        char text[160];
        if (const char* name = exceptionName(code))
            std::snprintf(text, sizeof text, "exception 0x%08lX (%s)", static_cast<unsigned long>(code), name);
        else if (code >= 0xC0000000u)
            std::snprintf(text, sizeof text, "exception 0x%08lX", static_cast<unsigned long>(code));
        else
            std::snprintf(text, sizeof text, "exited with code %lu", static_cast<unsigned long>(code));
        return crashOutcome(text, reportText, errorText);
    }
    return child.outcome;
}

} // namespace pmhost::validate
