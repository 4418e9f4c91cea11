// A build without panel windows (live_windows.h): its panels play without them.

#include "core/host_error.h"
#include "live/live_windows.h"

namespace pmhost {

bool liveWindowsAvailable()
{
    return false;
}

std::unique_ptr<LiveWindows> connectLiveWindows()
{
    throw HostError("this build shows no panels in windows: play with --no-windows");
}

} // namespace pmhost
