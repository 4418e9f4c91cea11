#pragma once
// `pmhost validate`: the conformance validator's command line. It adds its subcommand to
// pmhost's and runs it: every test on every described class of the given modules, each test
// in a child process, a table at the end, exit status 0 (all passed), 1 (anything failed) or
// 2 (the command line is wrong).

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "commands/subcommand.h"
#include "validate/validator.h"

namespace CLI {
class App;
class Option;
}

namespace pmhost {

class ValidateCommand : public Subcommand {
public:
    // Adds "validate" with its options to `app`.
    explicit ValidateCommand(CLI::App& app, const char* programPath);

    // Runs it; the exit status.
    int run(std::ostream& out, std::ostream& err) override;

private:
    CLI::Option* timeout_ = nullptr;
    validate::ValidateOptions options_;
    std::vector<std::string> modules_;
    int64_t seed_ = -1;
    int64_t runOne_ = -1;
    std::string report_;
    std::string json_;
    std::string programPath_;
};

} // namespace pmhost
