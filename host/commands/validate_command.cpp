/*
 * Registers the validate subcommand and its options, then turns the parsed strings into
 * validate::ValidateOptions for the validator. run() resolves module paths, the seed and the JSON
 * path first. It then takes one of three routes: the hidden --run-one child case, a refusal of
 * conflicting arguments, or the full validateModules run.
 */
#include "commands/validate_command.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <regex>

#include "commands/program_environment.h"
#include "core/host_error.h"
#include "core/text.h"
#include "description/pin_description.h"
#include "io/output_plan.h"

namespace pmhost {

ValidateCommand::ValidateCommand(CLI::App& app, const char* programPath) : programPath_(programPath)
{
    command_ = app.add_subcommand(
        "validate",
        "Test modules against the binary contract and their descriptions: the library, every described "
        "class (creation, counts, query table, host references), processors (pins, typed values, random "
        "blocks and events, heap allocations in process, sleep) and panels (pins, layout, rendering with "
        "every drawing object released, pointer capture, extension slots). Each test runs in a child "
        "process, so a crash or hang is reported and the run goes on. Exit status: 0 all passed, 1 "
        "anything failed, 2 usage error");
    command_->add_option("modules", modules_, "Module files (.pmx), each with its description beside it")->required();
    command_->add_flag("--list", options_.list, "List the tests that would run, with a line on each; run none");
    command_->add_option("--filter", options_.filter,
                         "Run only tests whose \"name class\" matches this regular expression, such as "
                         "'^processor\\.' or 'panel .*Quadrel'");
    command_->add_flag("--only-failed", options_.onlyFailed, "Show only failed, crashed and warned tests in the table");
    command_->add_flag("--in-process", options_.inProcess,
                       "Run the tests in this process: faster, but a crash, a hang or _exit() in a module "
                       "ends the run (an exit() is named and gives status 1; descriptors 0-2 closed by a "
                       "test are put back and fail it); --timeout needs child processes");
    // seed_ stays -1 unless given, and run() reads -1 as "take the seed from the clock";
    // NonNegativeNumber keeps a user value off that sentinel.
    command_->add_option("--seed", seed_, "Seed of the random blocks, events, values and pointer sequences "
                                          "(default: from the clock, printed so the run can be repeated)")
        ->check(CLI::NonNegativeNumber);
    command_->add_flag("--strict", options_.strict, "Warnings fail the run too");
    command_->add_option("--json", json_, "Also write the results to this file as JSON");
    // timeout_ is kept so run() can ask through count() whether --timeout was given on the command
    // line; capture_default_str only shows the default in help.
    timeout_ = command_->add_option("--timeout", options_.timeoutSeconds, "Seconds a test may take before it is stopped as hanging")
        ->capture_default_str()
        ->check(CLI::Range(1, 86400));
    command_->add_option("--memory-limit", options_.memoryLimitMiB,
                         "MiB of memory a test's child process may take (0: no limit); an allocation past it ends "
                         "the test as crashed, saying so")
        ->capture_default_str();
    // The child's side of a test in its own process (Windows): run one case, write its report.
    command_->add_option("--run-one", runOne_)->group("");
    // Both hidden options sit in the empty group, which keeps them out of --help; runOne_ stays -1
    // unless a case index is passed.
    command_->add_option("--report", report_)->group("");
}

int ValidateCommand::run(std::ostream& out, std::ostream& err)
{
    // Cleared first so a second run() does not append the modules twice.
    options_.modules.clear();
    for (const std::string& m : modules_)
        options_.modules.push_back(pathFromUtf8(m));
    // A clock seed keeps only the last nine digits of the tick count: for example 5123456789012
    // ticks gives seed 456789012.
    options_.seed = seed_ >= 0 ? static_cast<uint64_t>(seed_)
                               : static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()) % 1000000000u;
    // Resolved against the working directory at this point; an empty path means no JSON report.
    options_.json = json_.empty() ? std::filesystem::path() : std::filesystem::absolute(pathFromUtf8(json_));
    options_.program = programFile(programPath_);

    // Child mode: runs only case runOne_ of the single module, writes its result to the --report
    // file and skips every check below.
    if (runOne_ >= 0) {
        if (modules_.size() != 1 || report_.empty()) {
            err << "pmhost validate: --run-one takes one module and --report FILE\n";
            return 2;
        }
        return validate::runOneCase(options_.modules.front(), static_cast<size_t>(runOne_), options_.seed,
                                    pathFromUtf8(report_));
    }
    // count() is 0 unless --timeout appeared on the command line, so the default timeout alone
    // never trips this refusal.
    if (options_.inProcess && timeout_->count() > 0) {
        err << "pmhost validate: --timeout needs the tests in child processes: in process, a test that hangs "
               "cannot be stopped (leave out --in-process or --timeout)\n";
        return 2;
    }
    if (!json_.empty()) {
        // The report never takes the place of a module or a description it reads.
        io::OutputPlan plan;
        for (const std::filesystem::path& m : options_.modules) {
            plan.addInput(m, "a module under test");
            plan.addInput(descriptionFileFor(m), "the description of a module under test");
        }
        plan.addOutput(pathFromUtf8(json_), "the JSON report (--json)");
        // check() throws HostError when the output path conflicts with an input; that is reported
        // with status 1, not as a usage error.
        try {
            plan.check();
        } catch (const HostError& e) {
            err << "pmhost validate: " << e.what() << "\n";
            return 1;
        }
    }
    try {
        // A malformed --filter surfaces as std::regex_error from inside the validator and becomes
        // status 2; HostError and other exceptions pass up to the caller.
        return validate::validateModules(options_, out, err);
    } catch (const std::regex_error& e) {
        err << "pmhost validate: --filter \"" << options_.filter << "\" is not a regular expression (" << e.what() << ")\n";
        return 2;
    }
}

} // namespace pmhost
