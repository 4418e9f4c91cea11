#pragma once
// What a validation run prints: a table of the results (test, class, result, detail), a
// summary line, and the same results as JSON for CI.

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "validate/outcome.h"

namespace pmhost::validate {

struct CaseResult {
    std::string module;     // the module file as given
    std::string test;       // "processor.values"
    std::string className;  // "-" or "processor \"Orbelle\""
    Outcome outcome;
};

struct Totals {
    int passed = 0, skipped = 0, warned = 0, failed = 0, crashed = 0;
    void add(Result r);
    // Whether the run fails: anything failed or crashed, or (strict) warned.
    bool fails(bool strict) const { return failed > 0 || crashed > 0 || (strict && warned > 0); }
};

// The table, one block per module. `onlyFailed` leaves out passed and skipped tests.
void printTable(const std::vector<CaseResult>& results, bool onlyFailed, std::ostream& out);
// "12 tests: 10 passed, 1 warned, 1 failed".
std::string summaryLine(const Totals& totals);
// The results as one JSON document.
void writeJson(const std::vector<CaseResult>& results, uint64_t seed, bool strict, const Totals& totals,
               const std::filesystem::path& file);

} // namespace pmhost::validate
