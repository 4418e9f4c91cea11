#pragma once
// What `pmhost play` says and accepts differently per platform: the help of the command and of
// its device options, and the options its devices refuse. One implementation per platform
// (play_platform_posix.cpp, play_platform_windows.cpp).

namespace pmhost {

struct PlayRequest;

struct PlayHelp {
    const char* command;
    const char* device;    // --device
    const char* name;      // --name
    const char* jackOnly;  // added to the help of the options only a JACK server takes
};
const PlayHelp& playHelp();

// Options that mean nothing to the device chosen are refused (HostError), not ignored.
void checkDeviceOptions(const PlayRequest& request);

} // namespace pmhost
