// Runs every benchmark suite of this program, then prints one table of ratios (each row a
// benchmark against its baseline, both from this run, medians over repetitions) and writes it as
// JSON to the file given with --ratios_out=FILE.
//
//   build/release/bench/pm_bench [--ratios_out=ratios.json] [Google Benchmark options]
//   build/release/bench/pm_bench --convert_stream_once   (the converter alone, for callgrind)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "ratio_table.h"

namespace pmbench {

// Both are defined with the converter benchmark and are used only by the --convert_stream_once
// path in main.
size_t converterStreamSize(); // converter_bench.cpp
size_t convertStreamOnce();

// A function-local static is constructed on its first call, so a caller running during another
// file's static initialization still finds a constructed vector.
std::vector<RatioRow>& ratioRows()
{
    static std::vector<RatioRow> rows;
    return rows;
}

} // namespace pmbench

namespace {

// Takes its argument by value because it sorts it. For an even count it returns the upper middle
// value: {3,1,4,2} sorts to {1,2,3,4}, and index 4/2 = 2 gives 3. An empty vector gives 0.0, which
// main treats as a benchmark that did not run.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Prints each run as the console reporter does, and also keeps every counter value, per benchmark
// name and counter name, across repetitions.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Skips aggregate rows (mean, median, stddev) and errored runs, so medians are taken
            // over raw repetitions only.
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            // The key is the full run name, suffixes such as /real_time or /iterations:1 included,
            // so ratio rows must name benchmarks that way.
            for (const auto& [name, counter] : run.counters)
                values_[run.benchmark_name()][name].push_back(counter.value);
        }
    }

    // Returns 0.0 when either the benchmark or the counter is absent.
    double value(const std::string& benchmarkName, const std::string& counter) const
    {
        const auto b = values_.find(benchmarkName);
        if (b == values_.end())
            return 0.0;
        const auto c = b->second.find(counter);
        return c == b->second.end() ? 0.0 : median(c->second);
    }

private:
    std::map<std::string, std::map<std::string, std::vector<double>>> values_;
};

// Wraps s in quotes and puts a backslash before each quote or backslash: a"b becomes "a\"b".
std::string jsonText(const std::string& s)
{
    std::string out = "\"";
    for (char c : s)
        out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

} // namespace

int main(int argc, char** argv)
{
    std::string ratiosOut;
    std::vector<char*> args;
    // Taken only when it is the sole argument; mixed with other arguments it reaches Google
    // Benchmark, which reports it as unrecognized.
    if (argc == 2 && std::strcmp(argv[1], "--convert_stream_once") == 0) {
        // For scripts/bench, under callgrind: the converter's work alone, once.
        std::printf("messages: %zu\n", pmbench::converterStreamSize());
        pmbench::convertStreamOnce();
        return 0;
    }
    // Removes --ratios_out= (13 characters) before Initialize, which would otherwise reject it;
    // argv[0] is kept because i starts at 0.
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--ratios_out=", 13) == 0)
            ratiosOut = argv[i] + 13;
        else
            args.push_back(argv[i]);
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    RatioReporter reporter;
    // Must finish before the loop below reads the reporter's medians.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\n%-58s %9s %6s %5s  %s\n", "ratio (throughput against its baseline, same run)", "ratio", "goal",
                "met", "");
    std::string json = "{\n  \"rows\": [\n";
    bool first = true;
    for (const pmbench::RatioRow& row : pmbench::ratioRows()) {
        const double measured = reporter.value(row.measured, "items_per_second");
        const double baseline = reporter.value(row.baseline, "items_per_second");
        // A row is dropped when either benchmark was filtered out or only errored, since value
        // gives 0.0 for both.
        if (measured <= 0.0 || baseline <= 0.0)
            continue; // filtered out of this run
        // Example: 2,000,000 items/s measured against 4,000,000 baseline gives 0.5; with a goal of
        // 0.8 the row shows NO.
        const double ratio = measured / baseline;
        const double extra = row.counter.empty() ? 0.0 : reporter.value(row.measured, row.counter);
        // A goal of 0 or below means no goal: the met column is blank, the goal column shows "-",
        // and the JSON gets null.
        const char* met = row.goal <= 0.0 ? "" : ratio >= row.goal ? "yes" : "NO";
        char number[32];
        std::snprintf(number, sizeof number, "%.1f", extra);
        // A counter median of 0 prints "n/a here", e.g. when the instructions counter was never
        // set because the machine gives no performance counters.
        const std::string note =
            row.counter.empty() ? "" : row.counter + ": " + (extra > 0.0 ? std::string(number) : "n/a here");
        if (row.goal > 0.0)
            std::printf("%-58s %9.3f %6.2f %5s  %s\n", row.title.c_str(), ratio, row.goal, met, note.c_str());
        else
            std::printf("%-58s %9.3f %6s %5s  %s\n", row.title.c_str(), ratio, "-", "", note.c_str());
        // The comma goes before every row but the first, so the array never ends with a trailing
        // comma.
        json += std::string(first ? "" : ",\n") + "    {\"title\": " + jsonText(row.title) +
                ", \"measured\": " + jsonText(row.measured) + ", \"baseline\": " + jsonText(row.baseline) +
                ", \"measured_per_second\": " + std::to_string(measured) +
                ", \"baseline_per_second\": " + std::to_string(baseline) + ", \"ratio\": " + std::to_string(ratio) +
                ", \"goal\": " + (row.goal > 0.0 ? std::to_string(row.goal) : "null") +
                (row.counter.empty() ? "" : ", " + jsonText(row.counter) + ": " + std::to_string(extra)) + "}";
        first = false;
    }
    json += "\n  ]\n}\n";
    if (!ratiosOut.empty()) {
        std::ofstream out(ratiosOut);
        out << json;
        // Checked after writing, so a failure either to open or to write returns 1, after the
        // table has already been printed.
        if (!out) {
            std::fprintf(stderr, "pm_bench: cannot write %s\n", ratiosOut.c_str());
            return 1;
        }
        std::printf("\nwritten to %s\n", ratiosOut.c_str());
    }
    return 0;
}
