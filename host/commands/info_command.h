#pragma once
// `pmhost info`: what each module file reports about itself, checked against its pin
// description when one lies beside it.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "description/description_check.h"

#include "commands/subcommand.h"

namespace pmhost {

// For every file: prints the kit version and text and checks the export table; then, when a
// description lies beside the module (descriptionFileFor), lists each described class with its
// pins and whether it creates, running `checks` on every class that does. Returns the number of
// files that failed (0 when all are fine): a file that cannot be loaded, exports more than
// MP_GetFactory, has an unusable description or disagrees with it. Every failure is printed
// to `err` with the file (and the description's line where there is one).
int runInfo(const std::vector<std::filesystem::path>& files, std::ostream& out, std::ostream& err,
            const std::vector<ClassCheck>& checks = standardClassChecks());

class InfoCommand : public Subcommand {
public:
    explicit InfoCommand(CLI::App& app);
    int run(std::ostream& out, std::ostream& err) override;

private:
    std::vector<std::string> files_;
};

} // namespace pmhost
