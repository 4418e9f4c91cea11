#pragma once
// One of pmhost's commands on its command line: the constructor adds the subcommand with its
// options to pmhost's, and run() carries it out once the command line has chosen it.

#include <ostream>

namespace CLI {
class App;
}

namespace pmhost {

// Usage errors exit with 2 whatever the parser's own code; --help and friends with 0.
constexpr int kUsageError = 2;

class Subcommand {
public:
    virtual ~Subcommand() = default;

    // Whether the command line chose this command.
    bool chosen() const;
    // After the parse: refuses (CLI::ParseError) what the parser alone cannot see.
    virtual void checkArguments() const {}
    // Runs it; the exit status. Throws HostError (and PatchError) for what went wrong.
    virtual int run(std::ostream& out, std::ostream& err) = 0;

protected:
    CLI::App* command_ = nullptr;
};

} // namespace pmhost
