#pragma once
// Runs one test case: in this process, or in a child process of its own so that a crash or a
// hang is a finding and not the end of the run. On Linux the child is a fork of this process;
// on Windows it is a second pmhost that runs the one case (pmhost validate --run-one).

#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "validate/catalogue.h"
#include "validate/outcome.h"

namespace pmhost::validate {

struct RunSettings {
    uint64_t seed = 1;
    int timeoutSeconds = 60;  // a child running longer is stopped and reported as hanging
    // The address space a child may take (MiB; 0: no limit). Not set in sanitizer builds, whose
    // shadow memory alone is larger.
    uint64_t memoryLimitMiB = 4096;
    // Windows: the program to start for each case (this pmhost).
    std::filesystem::path program;
};

// Runs the case on this thread; an exception ends the test as failed with its message. A
// crash ends the process. `report`: where a child writes its findings as they come.
Outcome runInProcess(const TestCase& testCase, uint64_t seed, std::FILE* report = nullptr);

// runInProcess for validate --in-process: a module that calls exit() during the test ends the
// process with status 1 and a message naming the test; a test that closes or replaces
// descriptor 0, 1 or 2 has it put back and fails. A crash, a hang or _exit() still ends (or
// stops) the run: only a child process survives those.
Outcome runInProcessGuarded(const TestCase& testCase, uint64_t seed);

// Runs case number `index` of casesFor(module) in a child process and reads what it found. A
// child that dies reports "crashed" with the signal or exception code, the last step it
// began and the last line it wrote to its error output (an assertion's text, say).
Outcome runInChild(const TestCase& testCase, size_t index, const RunSettings& settings);

// The name of a Windows exception code a process may end with ("access violation"), null for
// codes without one. A C++ exception that reaches no handler is one too: 0xE06D7363 from the
// Microsoft compiler's runtime, 0x20474343 from gcc's.
const char* exceptionName(uint32_t code);

// Called in a child before its test. Windows: an exception the test does not survive ends the
// child at once with the exception's code, without a dialog or a debugger's report.
void prepareChild();

// What a child whose test did not finish gives: signal, exception code or exit status, the
// last step, and the telling line of its error output.
Outcome crashOutcome(const std::string& how, const std::string& report, const std::string& errors);

// What a child stopped at the time limit gives: failed as "slow" when its processor was
// still finishing blocks shortly before (with its real-time factor), else crashed as "hangs".
Outcome timeoutOutcome(int timeoutSeconds, const std::string& report, const std::string& errors);

} // namespace pmhost::validate
