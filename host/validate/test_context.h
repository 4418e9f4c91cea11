#pragma once
// The running test's side of a validation: it says what it is doing (steps), and reports what
// it finds. A test in a child process also writes every line to a report file as it goes, so
// the parent learns the last step even when the child dies.
//
// Threads: one test, one thread.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "validate/outcome.h"

namespace pmhost::validate {

class TestContext {
public:
    // `report`: the file the parent reads (null: in-process, kept in memory only).
    explicit TestContext(uint64_t seed, std::FILE* report = nullptr);

    uint64_t seed() const { return seed_; }

    // What the test does next, in a few words ("render after pin 3 \"text\"").
    void step(const std::string& what);
    // A finding: a failure, a warning (fails only under --strict), or why the test cannot run.
    void fail(const std::string& detail);
    void warn(const std::string& detail);
    void skip(const std::string& detail);
    // A skip that stands for every later test of the class as well (Outcome::endsClass).
    void skipClass(const std::string& detail);
    // The detail of a passing test ("6 pins, 2 outputs announced").
    void note(const std::string& detail);
    // How fast the processor ran so far: audio seconds rendered and the seconds process took.
    // Written to the report now and then with the time of writing, so that a parent that
    // stops a child at its time limit can tell a slow processor from a hung one.
    void pace(double audioSeconds, double processSeconds);
    // The processor's real-time factor, as the test's result (table and JSON).
    void measure(double realTimeFactor);

    int failures() const { return failures_; }
    // The outcome so far (Passed when nothing was found).
    Outcome outcome() const;
    // Marks the end of the test in the report file.
    void finish();

private:
    void write(const char* tag, const std::string& text);

    uint64_t seed_;
    std::FILE* report_;
    Outcome outcome_;
    std::string note_;
    int failures_ = 0;
    int64_t lastPaceMillis_ = -1;
};

// Milliseconds of the system's steady clock, the same in a parent and its children.
int64_t steadyMillis();

// A real-time factor as reports show it: "0.098x", "2.5x", "20719x".
std::string factorText(double factor);

// Parses what a child wrote: the outcome, and whether it reached finish().
struct ChildReport {
    Outcome outcome;
    bool finished = false;
    // The last pace line: the real-time factor so far and when it was written (steadyMillis);
    // -1 when there was none.
    double paceFactor = -1.0;
    int64_t paceMillis = -1;
};
ChildReport readChildReport(const std::string& text);

} // namespace pmhost::validate
