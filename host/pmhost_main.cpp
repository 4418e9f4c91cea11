// pmhost: the reference host's command line.

#include <CLI/CLI.hpp>
#include <iostream>

#include "info_command.h"

int main(int argc, char** argv)
{
    CLI::App app{"pmhost: loads Patchmill modules (.pmx) through their binary contract and reports "
                 "on them"};
    // Exactly one subcommand must be given; CLI11 reports anything else as an error.
    app.require_subcommand(1);

    std::vector<std::string> infoFiles;
    auto* info = app.add_subcommand("info", "Print each module's kit version and text, check "
                                            "that it exports MP_GetFactory alone, and list the "
                                            "classes and pins of its description (the .xml "
                                            "beside it), creating each class once");
    info->add_option("modules", infoFiles, "Module files (.pmx)")->required();

    // On a parse error or a help request this returns from main with CLI11's exit code.
    CLI11_PARSE(app, argc, argv);

    if (*info) {
        // CLI11 collected the module names as strings; paths are built from them here.
        std::vector<std::filesystem::path> files(infoFiles.begin(), infoFiles.end());
        // Any nonzero result of runInfo becomes exit status 1.
        return pmhost::runInfo(files, std::cout, std::cerr) == 0 ? 0 : 1;
    }
    return 0;
}
