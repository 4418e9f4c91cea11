/*
 * Chooses the device a live run plays through and maps patch outputs onto its playback ports.
 * openAudioDevice tests for the clock first, so "none" works in every build; otherwise Windows
 * builds open the system device and other builds a JACK client.
 */
#include "devices/audio_device.h"

#include "core/host_error.h"
#include "devices/clock_device.h"

#if defined(_WIN32)
#include "devices/system_audio_device.h"
#else
#include "devices/jack_device.h"
#endif

namespace pmhost {

std::vector<size_t> playbackPortsOf(size_t output, size_t outputs, size_t ports)
{
    // Examples: one output on a 2-port device plays on {0, 1}. With 3 outputs on 2 ports, output 2
    // plays on port 2 % 2 = 0, beside output 0. One output on a 1-port device gets {0}.
    if (ports == 0)
        return {};
    if (outputs == 1 && ports >= 2)
        return {0, 1};
    return {output % ports};
}

bool isClockDevice(const std::string& device)
{
    return device == "none";
}

std::unique_ptr<AudioDevice> openAudioDevice(const DeviceChoice& choice)
{
    if (isClockDevice(choice.device))
        return std::make_unique<ClockDevice>(choice.clockRate, choice.block ? choice.block : choice.clockBlock);
#if defined(_WIN32)
    return std::make_unique<SystemAudioDevice>(choice.device,
                                               choice.block ? choice.block : SystemAudioDevice::kDefaultBlockSize);
#else
    // The JACK server fixes the block size itself, so any nonzero block asked for is refused
    // rather than ignored.
    if (choice.block)
        throw HostError("--buffer: the JACK server sets the block size (its own setting, jackd -p FRAMES); "
                        "pmhost plays in the blocks it is given");
    // An empty device and "jack" both mean the JACK server.
    if (!choice.device.empty() && choice.device != "jack")
        throw HostError("--device \"" + choice.device +
                        "\": this build plays through a JACK server (--device jack, the default; --server NAME "
                        "picks one) or on the device-free clock (--device none)");
    return std::make_unique<JackDevice>(choice.clientName, choice.server);
#endif
}

std::vector<std::string> listAudioDevices()
{
#if defined(_WIN32)
    std::vector<std::string> lines = listSystemAudioDevices();
    if (lines.empty())
        lines.push_back("(no audio output device: the system has none, or its audio service is not running)");
#else
    std::vector<std::string> lines = {"jack: a JACK server, the default one or --server NAME (default)"};
#endif
    // The clock line ends the list on every platform.
    lines.push_back("none: the device-free clock, real time with no audio device (outputs heard nowhere)");
    return lines;
}

} // namespace pmhost
