#include "validate/test_runner.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <sstream>

#include "core/host_error.h"
#include "core/module_library.h"
#include "validate/test_context.h"

namespace pmhost::validate {

Outcome runInProcess(const TestCase& testCase, uint64_t seed, std::FILE* report)
{
    TestContext context(seed, report);
    // The module stays loaded until the exception it may throw has been read.
    const ModuleLibrary::UnloadLater unloadLater;
    try {
        testCase.test->body(testCase.subject, context);
    } catch (const HostError& e) {
        context.fail(e.what());
    } catch (const std::exception& e) {
        // The host's own code reports with HostError: anything else came out of the module, where
        // a host has no handler and ends.
        context.fail(std::string("a C++ exception (\"") + e.what() + "\") left the module during \"" +
                     context.outcome().lastStep + "\": nothing may be thrown out of the module's interfaces");
    } catch (...) {
        context.fail("a C++ exception of a type unknown to the host left the module during \"" +
                     context.outcome().lastStep + "\": nothing may be thrown out of the module's interfaces");
    }
    context.finish();
    return context.outcome();
}

const char* exceptionName(uint32_t code)
{
    switch (code) {
    case 0xC0000005: return "access violation";
    case 0xC00000FD: return "stack overflow";
    case 0xC0000094: return "integer division by zero";
    case 0xC000001D: return "illegal instruction";
    case 0xC0000409: return "stack buffer overrun";
    case 0xC0000374: return "heap corruption";
    case 0x80000003: return "breakpoint";
    case 0xE06D7363: return "a C++ exception no one caught, thrown by code built with the Microsoft compiler";
    case 0x20474343: return "a C++ exception no one caught, thrown by code built with gcc";
    default: return nullptr;
    }
}

namespace {

// The line of a child's error output that says most: an assertion or a sanitizer's report,
// else the last line.
std::string tellingLine(const std::string& errors)
{
    std::istringstream in(errors);
    std::string line, last, telling;
    bool pinLine = false;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty())
            continue;
        last = line;
        if (telling.empty() && line.find("Assertion") != std::string::npos) {
            // The framework's source file and line say little to a module's author: the text does.
            telling = line.substr(0, line.find(", file "));
            pinLine = true;
        } else if (telling.empty() &&
                   (line.find("ERROR:") != std::string::npos || line.find("runtime error:") != std::string::npos)) {
            telling = line;
        } else if (pinLine && line.rfind("  at pin index", 0) == 0) {
            telling.append(" ").append(line, 2, std::string::npos); // the pin of a failed pin check
            pinLine = false;
        } else {
            pinLine = false;
        }
    }
    std::string chosen = telling.empty() ? last : telling;
    if (chosen.size() > 240) {
        chosen.resize(237);
        chosen.append("...");
    }
    return chosen;
}

} // namespace

Outcome crashOutcome(const std::string& how, const std::string& report, const std::string& errors)
{
    Outcome outcome = readChildReport(report).outcome;
    outcome.result = Result::Crashed;
    outcome.detail = how;
    if (!outcome.lastStep.empty())
        outcome.detail.append(" during \"").append(outcome.lastStep).append("\"");
    if (const std::string line = tellingLine(errors); !line.empty())
        outcome.detail.append(": ").append(line);
    return outcome;
}

Outcome timeoutOutcome(int timeoutSeconds, const std::string& report, const std::string& errors)
{
    const std::string after = "stopped after " + std::to_string(timeoutSeconds) + " s";
    const ChildReport child = readChildReport(report);
    // Blocks still finishing within the last moments: slow, not stuck. A block that takes
    // longer than this is as good as hung.
    const int64_t recent = std::min<int64_t>(2000, int64_t(timeoutSeconds) * 500);
    if (child.paceMillis >= 0 && steadyMillis() - child.paceMillis <= recent) {
        Outcome outcome =
            crashOutcome("slow: " + after + ", running at " + factorText(child.paceFactor) + " real time", report, errors);
        outcome.result = Result::Failed;
        return outcome;
    }
    return crashOutcome("hangs: " + after, report, errors);
}

} // namespace pmhost::validate
