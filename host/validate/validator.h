#pragma once
// A validation run over module files: every test on every described class, each in a child
// process unless asked otherwise, with progress on the error stream, the table at the end and
// the JSON report on request.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pmhost::validate {

struct ValidateOptions {
    std::vector<std::filesystem::path> modules;
    bool list = false;          // list the tests, run none
    std::string filter;         // ECMAScript regex searched in "test class"; empty: all
    bool onlyFailed = false;    // the table shows failed, crashed and warned tests only
    bool inProcess = false;     // no child processes: faster, but a crash ends the run
    uint64_t seed = 1;
    bool strict = false;        // warnings fail the run
    std::filesystem::path json; // empty: no JSON report
    int timeoutSeconds = 60;
    uint64_t memoryLimitMiB = 4096; // a child's address space (0: no limit)
    std::filesystem::path program; // this pmhost (Windows children)
};

// Returns the exit status: 0 when every test passed (warnings allowed unless strict), 1
// otherwise. Throws std::regex_error for a filter that is not a regular expression.
int validateModules(const ValidateOptions& options, std::ostream& out, std::ostream& err);

// The child's side on Windows: runs case `index` of `module` and writes its findings to
// `report`. Returns 0 when the test ran to its end (whatever it found).
int runOneCase(const std::filesystem::path& module, size_t index, uint64_t seed, const std::filesystem::path& report);

} // namespace pmhost::validate
