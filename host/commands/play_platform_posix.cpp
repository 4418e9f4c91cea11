/*
 * Says per platform what `play` prints in its help and which options its devices refuse, for the
 * Linux build: the help text is built once and returned by reference, and checkDeviceOptions
 * refuses the two JACK-only options when the device-free clock is chosen.
 */
#include "commands/play_platform.h"

#include "commands/play_command.h"
#include "core/host_error.h"
#include "devices/audio_device.h"

namespace pmhost {

const PlayHelp& playHelp()
{
    // Function-local static, so the text is built on the first call and each later call returns
    // the same object; jackOnly stays empty because every JACK option applies on Linux.
    static const PlayHelp help{
        "Play a patch live through a JACK server (jackd, or PipeWire's JACK), or on the "
        "device-free clock (--device none), with its panels in windows: the processors run "
        "in the server's process callback at its rate and block size (the clock: the "
        "patch's); the [live] table of the patch says which pins become ports "
        "(docs/playing-live.md). The run ends with exit status 0 on Ctrl-C, SIGTERM or "
        "SIGHUP, after --seconds, or when the last window is closed; with exit status 1 "
        "when the server stops, the X display goes away or a processor stays in its "
        "process call for 2 s. A processor that crashes is named. A --record take stays "
        "readable however the run ends.",
        "jack (default): a JACK server; none: the device-free clock, real time "
        "at the patch's rate and block size with no server, the outputs heard "
        "nowhere (--record keeps them)",
        "JACK client name, the first part of the port names (the server adds a suffix "
        "when it is taken); also the panel windows' class instance name",
        "",
    };
    return help;
}

void checkDeviceOptions(const PlayRequest& request)
{
    // Decided by whether --server was given, not by its value, so naming a server explicitly
    // alongside --device none is refused even when the name equals the default; with the JACK
    // device both options pass.
    if (isClockDevice(request.live.device) && request.serverGiven)
        throw HostError("--server names a JACK server; --device none plays on the clock, with no server");
    // Same rule for --no-connect: the clock has no ports to leave unconnected, so the flag is an
    // error there rather than silently ignored.
    if (isClockDevice(request.live.device) && request.noConnectGiven)
        throw HostError("--no-connect leaves JACK ports unconnected; --device none plays on the clock, which has none");
}

} // namespace pmhost
