#pragma once
// The rows of the benchmark table: each compares the throughput (items per second) of one
// benchmark with that of its baseline, both measured in the same run. Suites add their rows from
// static initialisers beside their benchmarks; bench_main prints the table and writes it as JSON.

#include <string>
#include <vector>

namespace pmbench {

struct RatioRow {
    std::string title;     // what the row shows
    std::string measured;  // benchmark name, as Google Benchmark reports it
    std::string baseline;  // benchmark name of the reference
    double goal = 0;       // the ratio to reach; 0: none
    // A user counter of the measured benchmark shown beside the ratio (say "instructions per
    // message"); empty: none.
    std::string counter;
};

std::vector<RatioRow>& ratioRows();

// For use at namespace scope: `const bool added = pmbench::addRow({...});`
inline bool addRow(RatioRow row)
{
    ratioRows().push_back(std::move(row));
    return true;
}

} // namespace pmbench
