/*
 * Drives a validation run: each module file is paired with its parsed description or the parse
 * error, expanded into test cases, filtered by a regular expression, and then either listed or run
 * one case at a time, in process or in a child, with results gathered into totals, a table, an
 * optional JSON report and an exit status. runOneCase is the child's side: it rebuilds the case
 * list from the module and runs the case at the given index, so both sides must derive the list
 * the same way.
 */
#include "validate/validator.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <regex>
#include <set>

#include "core/host_error.h"
#include "description/pin_description.h"
#include "validate/catalogue.h"
#include "validate/report.h"
#include "validate/test_runner.h"

namespace pmhost::validate {

namespace {

// A module's description, or why there is none usable.
struct ModuleUnderTest {
    std::filesystem::path file;
    // Empty when the description file is absent or failed to parse; only in the second case does
    // descriptionError hold the parser's message.
    std::optional<ModuleDescription> description;
    std::string descriptionError;

    std::vector<TestCase> cases() const
    {
        // Cases are built even without a description, and the error text is passed on to casesFor.
        return casesFor(file, description ? &*description : nullptr, descriptionError);
    }
};

ModuleUnderTest readModule(const std::filesystem::path& file)
{
    ModuleUnderTest m{file, std::nullopt, {}};
    const std::filesystem::path xml = descriptionFileFor(file);
    std::error_code ec;
    // A missing description file, or an error while checking for it, is not an error here: the
    // module is tested without a description.
    if (std::filesystem::exists(xml, ec)) {
        try {
            m.description = parseDescriptionFile(xml);
        } catch (const HostError& e) {
            m.descriptionError = e.what();
        }
    }
    return m;
}

// A module built for the other platform cannot be loaded here at all: one line says so, in
// place of a failure from every test. Empty for anything else (a file that is neither kind is
// the loader's to report).
std::string otherPlatform(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    // gcount gives how many bytes were actually read, so a file shorter than the magic never
    // matches.
    const std::streamsize n = in.gcount();
#if defined(_WIN32)
    if (n == 4 && std::memcmp(magic, "\x7F" "ELF", 4) == 0)
        return "a Linux module (ELF shared library): this pmhost runs on Windows and loads Windows modules only; "
               "validate it with the Linux pmhost, or build the module for Windows";
#else
    if (n >= 2 && magic[0] == 'M' && magic[1] == 'Z')
        return "a Windows module (PE library): this pmhost runs on Linux and loads Linux modules only; "
               "validate it with the Windows pmhost (under Wine), or build the module for Linux";
#endif
    return {};
}

} // namespace

int validateModules(const ValidateOptions& options, std::ostream& out, std::ostream& err)
{
    // The regex is built first, so an invalid filter throws before any module is read; an empty
    // filter becomes ".", which matches every searched text because it always holds a space.
    const std::regex filter(options.filter.empty() ? std::string(".") : options.filter);
    std::vector<ModuleUnderTest> modules;
    for (const auto& file : options.modules)
        modules.push_back(readModule(file));

    if (options.list) {
        for (const ModuleUnderTest& m : modules) {
            out << m.file.string() << "\n";
            std::vector<TestCase> chosen;
            size_t nameWidth = 0, classWidth = 0;
            // Column widths come from the chosen cases only, so names the filter leaves out do not
            // widen the listing.
            for (const TestCase& c : m.cases()) {
                if (!std::regex_search(std::string(c.test->name) + " " + c.className(), filter))
                    continue;
                chosen.push_back(c);
                nameWidth = std::max(nameWidth, std::string(c.test->name).size());
                classWidth = std::max(classWidth, c.className().size());
            }
            for (const TestCase& c : chosen)
                out << "  " << std::left << std::setw(static_cast<int>(nameWidth)) << c.test->name << "  "
                    << std::setw(static_cast<int>(classWidth)) << c.className() << std::right << "  "
                    << c.test->summary << "\n";
        }
        return 0;
    }

    RunSettings settings;
    settings.seed = options.seed;
    settings.timeoutSeconds = options.timeoutSeconds;
    settings.memoryLimitMiB = options.memoryLimitMiB;
    settings.program = options.program;

    std::vector<CaseResult> results;
    Totals totals;
    err << "pmhost validate: seed " << options.seed << (options.inProcess ? ", in process" : ", each test in a child process")
        << (options.strict ? ", strict" : "") << "\n";
    for (const ModuleUnderTest& m : modules) {
        std::error_code ec;
        // A path that is not a regular file gives one failed library.load row that counts toward
        // the totals, and none of its tests run.
        if (!std::filesystem::is_regular_file(m.file, ec)) {
            CaseResult missing{m.file.string(), "library.load", "-", {Result::Failed, "no such file", ""}};
            totals.add(missing.outcome.result);
            results.push_back(missing);
            err << "  " << m.file.string() << ": no such file\n";
            continue;
        }
        if (const std::string other = otherPlatform(m.file); !other.empty()) {
            CaseResult foreign{m.file.string(), "library.load", "-", {Result::Failed, other, ""}};
            totals.add(foreign.outcome.result);
            results.push_back(foreign);
            err << "  " << m.file.filename().string() << ": " << other << "\n";
            continue;
        }
        const std::vector<TestCase> cases = m.cases();
        std::string stopsLoading; // the test in which loading the module crashed
        std::set<std::string> endedClasses; // classes a skip stood for (Outcome::endsClass)
        // i is the case's index in the full unfiltered list, the same index runOneCase looks cases
        // up by.
        for (size_t i = 0; i < cases.size(); ++i) {
            const TestCase& c = cases[i];
            // A case is passed over without a result row when the filter misses it or an earlier
            // outcome ended its class.
            if (!std::regex_search(std::string(c.test->name) + " " + c.className(), filter) ||
                endedClasses.count(c.className()))
                continue;
            // The flush puts the test's name on the stream before it runs, so a hang or crash
            // shows against it.
            err << "  " << m.file.filename().string() << " " << c.test->name << " " << c.className() << " ... " << std::flush;
            Outcome outcome;
            if (!stopsLoading.empty())
                outcome = {Result::Skipped, "not run: the module stops while it loads (see " + stopsLoading + ")", ""};
            else
                outcome = options.inProcess ? runInProcessGuarded(c, options.seed) : runInChild(c, i, settings);
            // A module that dies while loading dies the same way in every later test: its
            // first crash says it once.
            if (outcome.result == Result::Crashed && outcome.lastStep.rfind("load ", 0) == 0)
                stopsLoading = c.test->name;
            if (outcome.endsClass)
                endedClasses.insert(c.className());
            err << resultName(outcome.result) << "\n";
            totals.add(outcome.result);
            results.push_back({m.file.string(), c.test->name, c.className(), std::move(outcome)});
        }
    }

    out << "\n";
    printTable(results, options.onlyFailed, out);
    // In strict mode warnings count as failures; the summary says so only when there were
    // warnings.
    out << summaryLine(totals) << (options.strict && totals.warned ? " (strict: warnings fail)" : "") << "\n";
    // The seed is printed only on failure, since rerunning with it repeats the same random values.
    if (totals.fails(options.strict))
        out << "repeat with --seed " << options.seed << "\n";
    if (!options.json.empty())
        writeJson(results, options.seed, options.strict, totals, options.json);
    return totals.fails(options.strict) ? 1 : 0;
}

int runOneCase(const std::filesystem::path& module, size_t index, uint64_t seed, const std::filesystem::path& report)
{
    const ModuleUnderTest m = readModule(module);
    const std::vector<TestCase> cases = m.cases();
    // An index past the end throws: index 7 for a module with 5 cases reports "no test case 7 (it
    // has 5)".
    if (index >= cases.size())
        throw HostError(module.string() + ": no test case " + std::to_string(index) + " (it has " +
                        std::to_string(cases.size()) + ")");
    prepareChild();
    std::FILE* file = std::fopen(report.string().c_str(), "wb");
    if (!file)
        throw HostError(report.string() + ": cannot write the test report");
    runInProcess(cases[index], seed, file);
    std::fclose(file);
    // 0 means the case ran to its end; what it found is in the report file, not in this status.
    return 0;
}

} // namespace pmhost::validate
