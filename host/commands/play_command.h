#pragma once
// `pmhost play`: plays a patch (or the demo patch) live through an audio device (a JACK server
// on Linux, the system's shared-mode audio on Windows, or the device-free clock anywhere), with
// its panels in windows (X11 on Linux, Win32 on Windows) or without (their scripts run).

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "commands/subcommand.h"

namespace CLI {
class Option;
}

namespace pmhost {

struct PlayRequest {
    std::filesystem::path file;            // the patch; empty with `demo`
    bool demo = false;                     // the built-in demo patch, its panels live
    std::filesystem::path modulesFolder;   // for the demo: where its modules lie
    std::optional<double> seconds;         // none: until stopped
    std::filesystem::path recordFolder;    // empty: record nothing
    std::string device;                    // --device: empty for the default, "none" for the clock
    bool listDevices = false;              // list the devices and play nothing
    bool connect = true;
    std::string server;
    std::string clientName = "pmhost";     // the JACK client's name
    // Which of the JACK options were given (they mean nothing to another device).
    bool serverGiven = false;
    bool noConnectGiven = false;
    bool windows = true;                   // false: panels headless, their scripts run
    bool statusLine = false;               // a status line on `out` (a terminal)
    bool controls = false;                 // a control window for every processor value pin
    bool watch = true;                     // reload a module whose file is rebuilt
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
    std::string file_, record_, modules_;
    bool noConnectFlag_ = false;
    bool noWindows_ = false;
    bool noWatch_ = false;
    CLI::Option* server_ = nullptr;
    CLI::Option* noConnect_ = nullptr;
};

} // namespace pmhost
