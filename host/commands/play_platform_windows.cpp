/*
 * The Windows counterpart of the play help and option checks: help names the system's shared audio
 * and the clock, marks JACK-only options with a suffix, and checkDeviceOptions refuses those
 * options for every device, since no device in this build is a JACK server.
 */
#include "commands/play_platform.h"

#include <string>

#include "commands/play_command.h"
#include "core/host_error.h"

namespace pmhost {

const PlayHelp& playHelp()
{
    // Built once on first call; jackOnly is appended to the help of --server and --no-connect so
    // the help itself says they are refused here.
    static const PlayHelp help{
        "Play a patch live through the system's shared-mode audio (WASAPI, else MME), or on "
        "the device-free clock (--device none), with its panels in windows: the processors "
        "run in the device's callback at its rate (the clock: the patch's rate and block "
        "size); the [live] table of the patch says which pins are heard "
        "(docs/playing-live.md). The run ends with exit status 0 on Ctrl-C, Ctrl-Break or "
        "the console closed, after --seconds, or when the last window is closed; with exit "
        "status 1 when the device stops or a processor stays in its process call for 2 s. A "
        "processor that crashes is named. A --record take stays readable however the run "
        "ends.",
        "Output device: its number or (part of) its name as --list-devices shows "
        "them (default: the default WASAPI device), or none: the device-free "
        "clock, real time at the patch's rate and block size with no audio device",
        "The program's name in the panel windows' titles",
        " (JACK only: the Linux build; refused here)",
    };
    return help;
}

void checkDeviceOptions(const PlayRequest& request)
{
    // Appended to both messages so each names what this build plays through and where to list its
    // devices.
    const char* const where = " in the Windows build, which plays through the system's audio or the device-free "
                              "clock (--device; pmhost play --list-devices)";
    // Unlike the Linux build, no device check: the option is refused whatever --device says.
    if (request.serverGiven)
        throw HostError(std::string("--server names a JACK server: there is none") + where);
    // Also refused with every device; the trailing hint points at --device none for playing
    // without output.
    if (request.noConnectGiven)
        throw HostError(std::string("--no-connect leaves JACK ports unconnected: there are none") + where +
                        "; --device none plays to no device");
}

} // namespace pmhost
