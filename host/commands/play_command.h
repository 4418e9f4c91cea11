#pragma once
// `pmhost play`: plays a patch (or the demo patch) live through an audio device (a JACK server
// on Linux, the system's shared-mode audio on Windows, or the device-free clock anywhere), with
// its panels in windows (X11 on Linux, Win32 on Windows) or without (their scripts run).

#include <filesystem>
#include <ostream>

#include "live/live_run.h"

#include "commands/subcommand.h"

namespace CLI {
class Option;
}

namespace pmhost {

struct PlayRequest {
    std::filesystem::path file;            // the patch; empty with `demo`
    bool demo = false;                     // the built-in demo patch, its panels live
    std::filesystem::path state;           // a state to apply at the start (patch/patch_state.h); empty: none
    std::filesystem::path modulesFolder;   // for the demo: where its modules lie
    bool listDevices = false;              // list the devices and play nothing
    // Which of the JACK options were given (they mean nothing to another device).
    bool serverGiven = false;
    bool noConnectGiven = false;
    // How the run goes (its `abandon` is the command's own).
    LiveOptions live;
};

// Throws HostError (a PatchError with file:line:column for a fault in the patch), also after
// the summary of a run that failed (the server or the display went away, a recording that
// lost frames). A processor that stalls ends the process with exit status 1 after the summary.
void runPlay(const PlayRequest& request, std::ostream& out);

class PlayCommand : public Subcommand {
public:
    explicit PlayCommand(CLI::App& app);
    void checkArguments() const override;
    int run(std::ostream& out, std::ostream& err) override;

private:
    PlayRequest request_;
    std::string file_, record_, modules_, state_, saveState_;
    bool noConnectFlag_ = false;
    bool noWindows_ = false;
    bool noWatch_ = false;
    CLI::Option* server_ = nullptr;
    CLI::Option* noConnect_ = nullptr;
};

} // namespace pmhost
