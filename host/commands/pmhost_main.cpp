// pmhost: the reference host's command line.

#include <CLI/CLI.hpp>
#include <iostream>

#include "core/host_error.h"
#include "commands/info_command.h"
#include "commands/render_command.h"
#include "commands/run_command.h"
#include "commands/validate_command.h"

namespace {

// "WxH" -> width and height.
bool parseSize(const std::string& text, int& width, int& height)
{
    const size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    try {
        size_t usedW = 0, usedH = 0;
        width = std::stoi(text.substr(0, x), &usedW);
        height = std::stoi(text.substr(x + 1), &usedH);
        return usedW == x && usedH == text.size() - x - 1;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"pmhost: the reference host for Patchmill modules (.pmx). It loads modules only "
                 "through their binary contract, reports on them, runs their processors offline "
                 "and paints their panels."};
    app.require_subcommand(1);

    std::vector<std::string> infoFiles;
    auto* info = app.add_subcommand("info", "Print each module's kit version and text, check "
                                            "that it exports MP_GetFactory alone, and list the "
                                            "classes and pins of its description (the .xml "
                                            "beside it), creating each class once");
    info->add_option("modules", infoFiles, "Module files (.pmx)")->required();

    pmhost::RunRequest run;
    std::string runModule;
    auto* runCommand = app.add_subcommand(
        "run", "Run a processor offline in blocks, with timed events and test signals at its "
               "inputs; print the values it sends and where its audio outputs carry signal");
    runCommand->add_option("module", runModule, "Module file (.pmx) with its description beside it")->required();
    runCommand->add_option("--class", run.identifier, "Processor class (default: the first the description lists)");
    runCommand->add_option("--frames", run.frames, "Samples to run")->capture_default_str();
    runCommand->add_option("--block", run.blockSize, "Block size in samples")->capture_default_str();
    runCommand->add_option("--rate", run.sampleRate, "Sample rate of the test signals")->capture_default_str();
    runCommand->add_option("--event,-e", run.events,
                           "TIME:PIN=VALUE for a control input, TIME:PIN=midi:90 3C 64 for a MIDI "
                           "input (TIME in samples)");
    runCommand->add_option("--signal,-s", run.signals,
                           "PIN=sine:HZ[:AMP] (AMP 0.5 unless given), PIN=noise[:AMP[:SEED]], PIN=dc:VALUE "
                           "or PIN=impulse[:SAMPLE[:AMP]] for an audio input");

    pmhost::RenderRequest render;
    std::string renderModule, renderOutput, renderSize = "100x60";
    std::vector<float> press;
    auto* renderCommand = app.add_subcommand(
        "render", "Paint a panel into a PNG file (Linux build), with the description's default "
                  "pin values and any given ones");
    renderCommand->add_option("module", renderModule, "Module file (.pmx) with its description beside it")->required();
    renderCommand->add_option("--class", render.identifier, "Panel class (default: the first the description lists)");
    renderCommand->add_option("--size", renderSize, "Panel size WIDTHxHEIGHT in pixels")->capture_default_str();
    renderCommand->add_option("--set", render.assignments, "PIN=VALUE for a panel pin");
    renderCommand->add_flag("--hover", render.hover, "The pointer is over the panel");
    renderCommand->add_option("--press", press, "Press at X Y (pointer-down with the press flag)")->expected(2);
    renderCommand->add_option("--output,-o", renderOutput, "PNG file to write")->required();

    pmhost::ValidateCommand validate(app, argv[0]);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status != 0 && validate.chosen() ? 2 : status; // validate: usage errors exit 2
    }

    try {
        if (validate.chosen())
            return validate.run(std::cout, std::cerr);
        if (*info) {
            std::vector<std::filesystem::path> files(infoFiles.begin(), infoFiles.end());
            return pmhost::runInfo(files, std::cout, std::cerr) == 0 ? 0 : 1;
        }
        if (*runCommand) {
            run.module = runModule;
            pmhost::runProcessor(run, std::cout);
            return 0;
        }
        if (*renderCommand) {
            render.module = renderModule;
            render.output = renderOutput;
            if (!parseSize(renderSize, render.width, render.height))
                throw pmhost::HostError("--size \"" + renderSize + "\": expected WIDTHxHEIGHT, such as 100x60");
            if (press.size() == 2)
                render.press = std::make_pair(press[0], press[1]);
            pmhost::runRender(render, std::cout);
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "pmhost: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
