#pragma once
// What one validator test found: its result and one line saying why.

#include <cstdint>
#include <string>

namespace pmhost::validate {

// In increasing order of severity: a test's result is the most severe thing it found.
enum class Result { Passed, Skipped, Warned, Failed, Crashed };

const char* resultName(Result result); // "passed", "skipped", "warned", "failed", "crashed"

struct Outcome {
    Result result = Result::Passed;
    std::string detail;     // one line: the first finding of the result's severity
    std::string lastStep;   // what the test was doing last (for crashes and hangs)
    // Processors: audio time rendered over the time process took (above 1: faster than real
    // time); negative when the test did not measure it.
    double realTimeFactor = -1.0;
    // What the module wrote to standard output during the test (in a child process: the first
    // bytes of it) and how many bytes it wrote in all.
    std::string output{};
    uint64_t outputBytes = 0;
    // The class's other tests do not apply here (skipped with the detail, which stands for them):
    // they are neither run nor listed.
    bool endsClass = false;
};

} // namespace pmhost::validate
