/*
 * A running test reports through TestContext, which keeps the most severe finding in an Outcome.
 * When given a report file, it also writes each call as one tagged line, such as "step", "fail" or
 * "pace", flushed at once. readChildReport parses those lines back in the parent and applies the
 * same raise rule, so the outcome rebuilt from the file mirrors the one kept in memory. finish
 * writes "done", which the parser records as finished.
 */
#include "validate/test_context.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace pmhost::validate {

// "?" is returned only for a value outside the five named results.
const char* resultName(Result result)
{
    switch (result) {
    case Result::Passed: return "passed";
    case Result::Skipped: return "skipped";
    case Result::Warned: return "warned";
    case Result::Failed: return "failed";
    case Result::Crashed: return "crashed";
    }
    return "?";
}

namespace {

// One line per record: newlines in a finding would break the report file's framing.
std::string oneLine(std::string text)
{
    // Only CR and LF are replaced; every other character is kept.
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

// Results compare by their enum order. An equal result does not replace the detail, so after two
// fail calls the detail stays that of the first.
void raise(Outcome& outcome, Result result, const std::string& detail)
{
    if (result > outcome.result) {
        outcome.result = result;
        outcome.detail = detail;
    }
}

} // namespace

TestContext::TestContext(uint64_t seed, std::FILE* report) : seed_(seed), report_(report)
{
}

// Flushing after every line means a child that dies right afterwards still leaves this line in the
// file.
void TestContext::write(const char* tag, const std::string& text)
{
    if (!report_)
        return;
    // Tag and text are separated by a single space, which is where readChildReport splits the
    // line.
    std::fprintf(report_, "%s %s\n", tag, oneLine(text).c_str());
    std::fflush(report_);
}

void TestContext::step(const std::string& what)
{
    outcome_.lastStep = oneLine(what);
    write("step", what);
}

void TestContext::fail(const std::string& detail)
{
    // This counts every fail call, including those that leave the detail unchanged.
    ++failures_;
    raise(outcome_, Result::Failed, oneLine(detail));
    write("fail", detail);
}

void TestContext::warn(const std::string& detail)
{
    raise(outcome_, Result::Warned, oneLine(detail));
    write("warn", detail);
}

void TestContext::skip(const std::string& detail)
{
    raise(outcome_, Result::Skipped, oneLine(detail));
    write("skip", detail);
}

void TestContext::skipClass(const std::string& detail)
{
    raise(outcome_, Result::Skipped, oneLine(detail));
    outcome_.endsClass = true;
    write("skip-class", detail);
}

void TestContext::note(const std::string& detail)
{
    // Only the latest note is kept, and it becomes the detail only while the outcome is still
    // Passed.
    note_ = oneLine(detail);
    write("note", detail);
}

int64_t steadyMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string factorText(double factor)
{
    char text[32];
    // From 100 up, the factor is printed with no decimals. Below 100, it keeps two significant
    // digits, so 12.34 prints as "12x" and 0.5 as "0.5x".
    std::snprintf(text, sizeof text, factor >= 100.0 ? "%.0fx" : "%.2gx", factor);
    return text;
}

void TestContext::pace(double audioSeconds, double processSeconds)
{
    const int64_t now = steadyMillis();
    // The first call always writes, because lastPaceMillis_ starts at -1; after that, at most one
    // line is written per 100 ms. A zero or negative processSeconds returns early, avoiding a
    // division by zero.
    if (!report_ || processSeconds <= 0.0 || (lastPaceMillis_ >= 0 && now - lastPaceMillis_ < 100))
        return;
    lastPaceMillis_ = now;
    // For example, 3 s of audio processed in 1.5 s gives a factor of 2.
    std::fprintf(report_, "pace %.6g %lld\n", audioSeconds / processSeconds, static_cast<long long>(now));
    std::fflush(report_);
}

void TestContext::measure(double realTimeFactor)
{
    // The factor is stored in the outcome even when there is no report file.
    outcome_.realTimeFactor = realTimeFactor;
    if (!report_)
        return;
    std::fprintf(report_, "speed %.6g\n", realTimeFactor);
    std::fflush(report_);
}

Outcome TestContext::outcome() const
{
    Outcome o = outcome_;
    if (o.result == Result::Passed)
        o.detail = note_;
    return o;
}

void TestContext::finish()
{
    // This writes "done " with a trailing space; the parser checks only the tag.
    write("done", "");
}

ChildReport readChildReport(const std::string& text)
{
    ChildReport report;
    std::string note;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // A line with no space becomes a tag with empty text. Unknown tags are ignored.
        const size_t space = line.find(' ');
        const std::string tag = line.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (tag == "step")
            report.outcome.lastStep = rest;
        else if (tag == "fail")
            raise(report.outcome, Result::Failed, rest);
        else if (tag == "warn")
            raise(report.outcome, Result::Warned, rest);
        else if (tag == "skip")
            raise(report.outcome, Result::Skipped, rest);
        else if (tag == "skip-class") {
            raise(report.outcome, Result::Skipped, rest);
            report.outcome.endsClass = true;
        }
        else if (tag == "note")
            note = rest;
        else if (tag == "speed")
            report.outcome.realTimeFactor = std::strtod(rest.c_str(), nullptr);
        else if (tag == "pace") {
            char* end = nullptr;
            // end points just past the number, so strtoll reads the milliseconds that follow it:
            // "pace 2.5 123456" gives 2.5 and 123456. A later pace line overwrites an earlier one.
            report.paceFactor = std::strtod(rest.c_str(), &end);
            report.paceMillis = std::strtoll(end, nullptr, 10);
        }
        else if (tag == "done")
            report.finished = true;
    }
    // This is the same rule as outcome(): a passing test shows its last note.
    if (report.outcome.result == Result::Passed)
        report.outcome.detail = note;
    return report;
}

} // namespace pmhost::validate
