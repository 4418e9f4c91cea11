#pragma once
// `pmhost patch` and `pmhost demo`: run a patch offline into an output folder and print what
// happened: where each recorded output carried signal, the MIDI messages that crossed, the
// files written.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace pmhost {

struct PatchRequest {
    std::filesystem::path file;            // the patch
    std::filesystem::path modulesFolder;   // where its module files are; empty: beside it
    std::filesystem::path outputFolder = "out";
    std::optional<double> seconds;         // instead of the patch's
    bool progress = false;                 // draw a progress bar on `progressOut`
};

// Throws HostError (a PatchError with file:line:column for a fault in the patch).
void runPatch(const PatchRequest& request, std::ostream& out, std::ostream& progressOut);

struct DemoRequest {
    std::filesystem::path modulesFolder;   // where Orbelle.pmx, Quadrel.pmx, Sievelet.pmx lie
    std::filesystem::path outputFolder = "demo";
    bool progress = false;
};

// The demo patch's text, as built into pmhost.
std::string demoPatchText();

void runDemo(const DemoRequest& request, std::ostream& out, std::ostream& progressOut);

} // namespace pmhost
