/*
 * Turns the per-case results of a run into three forms: a fixed-width text table grouped by
 * module, a one-line count summary, and a JSON document written to a file. Totals counts results
 * by kind, and its fails() decides the JSON's top-level "passed" value. printTable filters rows
 * with shown() and walks the results twice, first to size the columns, then to print them.
 * jsonString escapes every string value that goes into the JSON.
 */
#include "validate/report.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "core/host_error.h"
#include "core/replacing_file.h"
#include "core/text.h"

namespace pmhost::validate {

// Each of the five Result values has its own counter, so the five counters together always add up
// to the number of results added.
void Totals::add(Result r)
{
    switch (r) {
    case Result::Passed: ++passed; break;
    case Result::Skipped: ++skipped; break;
    case Result::Warned: ++warned; break;
    case Result::Failed: ++failed; break;
    case Result::Crashed: ++crashed; break;
    }
}

namespace {

// When onlyFailed is false, every row is shown. When it is true, only Failed, Crashed and Warned
// rows are shown.
bool shown(const CaseResult& r, bool onlyFailed)
{
    return !onlyFailed || r.outcome.result == Result::Failed || r.outcome.result == Result::Crashed ||
           r.outcome.result == Result::Warned;
}

std::string jsonString(const std::string& s)
{
    std::string out = "\"";
    for (const char ch : s) {
        // The cast makes bytes above 0x7F compare as large rather than negative, so they are never
        // taken for control characters.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char b[8];
                // Six characters plus the terminator fit in the 8-byte buffer.
                std::snprintf(b, sizeof b, "\\u%04x", c);
                out += b;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

} // namespace

// The bytes of a module's standard output the table shows.
constexpr size_t kOutputShown = 120;

void printTable(const std::vector<CaseResult>& results, bool onlyFailed, std::ostream& out)
{
    // The starting widths are the lengths of the headings "test" and "class", so a column is never
    // narrower than its heading. Each width is measured on the same form of the text that the row
    // prints.
    size_t testWidth = 4, classWidth = 5;
    for (const CaseResult& r : results) {
        if (!shown(r, onlyFailed))
            continue;
        testWidth = std::max(testWidth, r.test.size());
        classWidth = std::max(classWidth, printable(r.className).size());
    }
    // A heading is printed each time the module changes from the previous shown row. Rows of one
    // module therefore share a block only when they are adjacent; a module that appears again
    // later gets a second heading.
    std::string module;
    for (const CaseResult& r : results) {
        if (!shown(r, onlyFailed))
            continue;
        if (r.module != module) {
            module = r.module;
            out << printable(module) << "\n";
            out << "  " << std::left << std::setw(static_cast<int>(testWidth)) << "test" << "  "
                << std::setw(static_cast<int>(classWidth)) << "class" << "  " << std::setw(8) << "result"
                << "  detail\n";
        }
        // std::left persists on the stream, so the row ends by setting std::right again.
        out << "  " << std::left << std::setw(static_cast<int>(testWidth)) << r.test << "  "
            << std::setw(static_cast<int>(classWidth)) << printable(r.className) << "  " << std::setw(8)
            << resultName(r.outcome.result) << "  " << printable(r.outcome.detail, true) << std::right << "\n";
        // What the module printed, escaped and cut short: it never reaches the terminal as it is.
        if (r.outcome.outputBytes > 0) {
            // For example, if a module wrote 300 bytes, the first 120 are shown followed by "
            // ...". If it wrote 50 bytes, all are shown with no marker.
            const std::string shownText = r.outcome.output.substr(0, kOutputShown);
            out << "    the module wrote " << r.outcome.outputBytes << " bytes to standard output: "
                << printable(shownText) << (r.outcome.outputBytes > shownText.size() ? " ..." : "") << "\n";
        }
    }
}

// "passed" is always listed, even when zero. The other counts appear only when nonzero, in the
// order warned, failed, crashed, skipped. For example, one crashed test gives "1 test: 0 passed, 1
// crashed".
std::string summaryLine(const Totals& t)
{
    const int total = t.passed + t.skipped + t.warned + t.failed + t.crashed;
    std::string s = std::to_string(total) + (total == 1 ? " test: " : " tests: ") + std::to_string(t.passed) + " passed";
    auto add = [&](int n, const char* what) {
        if (n)
            s += ", " + std::to_string(n) + " " + what;
    };
    add(t.warned, "warned");
    add(t.failed, "failed");
    add(t.crashed, "crashed");
    add(t.skipped, "skipped");
    return s;
}

// Every result is written in the given order, with no filtering. The whole document is built in
// memory before the single write.
void writeJson(const std::vector<CaseResult>& results, uint64_t seed, bool strict, const Totals& totals,
               const std::filesystem::path& file)
{
    std::ostringstream out;
    out << "{\n  \"seed\": " << seed << ",\n  \"strict\": " << (strict ? "true" : "false")
        << ",\n  \"passed\": " << (totals.fails(strict) ? "false" : "true") << ",\n  \"totals\": {\"passed\": "
        << totals.passed << ", \"warned\": " << totals.warned << ", \"failed\": " << totals.failed
        << ", \"crashed\": " << totals.crashed << ", \"skipped\": " << totals.skipped << "},\n  \"results\": [";
    // The separator goes before every element except the first, so the array never ends with a
    // trailing comma.
    for (size_t i = 0; i < results.size(); ++i) {
        const CaseResult& r = results[i];
        out << (i ? ",\n" : "\n") << "    {\"module\": " << jsonString(r.module) << ", \"test\": " << jsonString(r.test)
            << ", \"class\": " << jsonString(r.className) << ", \"result\": "
            << jsonString(resultName(r.outcome.result)) << ", \"detail\": " << jsonString(r.outcome.detail)
            << ", \"lastStep\": " << jsonString(r.outcome.lastStep);
        // The "output" and "outputBytes" keys appear only when the module wrote something. The
        // output goes through printable before JSON escaping.
        if (r.outcome.outputBytes > 0)
            out << ", \"output\": " << jsonString(printable(r.outcome.output)) << ", \"outputBytes\": " << r.outcome.outputBytes;
        // A negative factor leaves the "realTimeFactor" key out entirely.
        if (r.outcome.realTimeFactor >= 0.0) {
            char factor[32];
            // %.6g keeps up to six significant digits, so 20719.42 is written as 20719.4.
            std::snprintf(factor, sizeof factor, "%.6g", r.outcome.realTimeFactor);
            out << ", \"realTimeFactor\": " << factor;
        }
        out << "}";
    }
    out << "\n  ]\n}\n";
    // Whole or not at all, and a failed write (a full disk) is an error.
    writeFileWhole(file, out.str(), "the JSON report");
}

} // namespace pmhost::validate
