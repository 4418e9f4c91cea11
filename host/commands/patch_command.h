#pragma once
// `pmhost patch` and `pmhost demo`: run a patch offline into an output folder and print what
// happened: where each recorded output carried signal, the MIDI messages that crossed, the
// files written.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "commands/subcommand.h"

namespace pmhost {

struct PatchRequest {
    std::filesystem::path file;            // the patch
    std::filesystem::path modulesFolder;   // where its module files are; empty: beside it
    std::filesystem::path outputFolder = "out";
    std::optional<double> seconds;         // instead of the patch's
    bool progress = false;                 // draw a progress bar on `progressOut`
    bool check = false;                    // hold processors to their settled declarations
    std::filesystem::path state;           // a state to apply at the start (patch/patch_state.h)
};

// Throws HostError (a PatchError with file:line:column for a fault in the patch).
void runPatch(const PatchRequest& request, std::ostream& out, std::ostream& progressOut);

struct DemoRequest {
    std::filesystem::path modulesFolder;   // where the demo's modules lie (see demoPatch)
    std::filesystem::path outputFolder = "demo";
    bool progress = false;
    bool routes = false;                   // the tour of the routes instead of the music
};

// The demo patch's text, as built into pmhost: a phrase of music on the example synth.
std::string demoPatchText();

// The second built-in patch: a tour of the Sievelet's four routes, played from panels.
std::string routesPatchText();

// The demo patch read against its modules: each module file is looked for in `modulesFolder`,
// then in the folder "examples" beside it. An install keeps all of them in one folder; a build
// tree keeps the shipped modules (build/<preset>/modules) apart from the examples
// (build/<preset>/examples). Throws PatchError as parsePatch does.
struct Patch;
Patch demoPatch(const std::filesystem::path& modulesFolder, const std::string& text = demoPatchText());

void runDemo(const DemoRequest& request, std::ostream& out, std::ostream& progressOut);

class PatchCommand : public Subcommand {
public:
    explicit PatchCommand(CLI::App& app);
    int run(std::ostream& out, std::ostream& err) override;

private:
    PatchRequest request_;
    std::string file_, out_ = "out", modules_, state_;
};

class DemoCommand : public Subcommand {
public:
    explicit DemoCommand(CLI::App& app);
    int run(std::ostream& out, std::ostream& err) override;

private:
    DemoRequest request_;
    std::string out_ = "demo", modules_;
    bool printPatch_ = false;
};

} // namespace pmhost
