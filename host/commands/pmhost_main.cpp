// pmhost: the reference host's command line.

#include <CLI/CLI.hpp>
#include <iostream>

#include "commands/apply_command.h"
#include "commands/info_command.h"
#include "commands/patch_command.h"
#include "commands/play_command.h"
#include "commands/program_environment.h"
#include "commands/render_command.h"
#include "commands/run_command.h"
#include "commands/validate_command.h"
#include "core/interruption.h"
#include "core/text.h"

namespace {

// Everything a command printed reached standard output, or the command fails: a full disk or a
// closed pipe is never reported as success.
int checkedStatus(int status)
{
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "pmhost: cannot write to standard output (closed, full or a broken pipe): what was printed is "
                     "incomplete\n";
        return 1;
    }
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    // UTF-8 from here on, whatever the system's code page.
    const std::vector<std::string> arguments = pmhost::utf8Arguments(argc, argv);
    std::vector<const char*> argumentPointers;
    for (const std::string& a : arguments)
        argumentPointers.push_back(a.c_str());
    if (!pmhost::reserveStandardDescriptors()) {
        std::cerr << "pmhost: standard output is closed: nothing it prints could be read, so nothing is done\n";
        return 1;
    }
    CLI::App app{"pmhost: the reference host for Patchmill modules (.pmx). It loads modules only "
                 "through their binary contract, reports on them, runs their processors offline "
                 "and paints their panels."};
    app.require_subcommand(1);
    // Absolute paths start with '/': never take them for Windows-style options (/flag).
    app.allow_windows_style_options(false);

    // In the order --help lists them.
    pmhost::InfoCommand info(app);
    pmhost::RunCommand run(app);
    pmhost::RenderCommand render(app);
    pmhost::PatchCommand patch(app);
    pmhost::DemoCommand demo(app);
    pmhost::ApplyCommand apply(app);
    pmhost::ValidateCommand validate(app, argumentPointers.empty() ? "pmhost" : argumentPointers.front());
    pmhost::PlayCommand play(app);
    pmhost::Subcommand* const commands[] = {&info, &run, &render, &patch, &demo, &apply, &validate, &play};

    try {
        app.parse(static_cast<int>(argumentPointers.size()), argumentPointers.data());
        for (const pmhost::Subcommand* command : commands)
            command->checkArguments();
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return pmhost::kUsageError;
    }

    try {
        for (pmhost::Subcommand* command : commands)
            if (command->chosen())
                return checkedStatus(command->run(std::cout, std::cerr));
    } catch (const pmhost::Interrupted& e) {
        // What stays was said where the run stopped; the process ends as the signal asked.
        std::cout.flush();
        std::cerr.flush();
        pmhost::endBySignal(e.signal());
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "pmhost: " << pmhost::printable(e.what(), true) << "\n";
        return 1;
    }
    return checkedStatus(0);
}
