/*
 * Adapts JackClient to AudioDevice: the device hands itself to the client as its JackProcess and
 * forwards each cycle to the run's AudioProcess. MIDI events are copied field by field from the
 * client's type into the device's.
 */
#include "devices/jack_device.h"

namespace pmhost {

JackDevice::JackDevice(const std::string& clientName, const std::string& serverName)
    : client_(clientName, serverName)
{
}

std::string JackDevice::description() const
{
    return "the JACK server \"" + client_.serverLabel() + "\" as \"" + client_.name() + "\"";
}

bool JackDevice::midiEvent(int index, uint32_t frames, uint32_t i, DeviceMidiEvent& event) const
{
    JackMidiEvent e;
    if (!client_.midiEvent(index, frames, i, e))
        return false;
    event.frame = e.frame;
    event.bytes = e.bytes;
    event.size = e.size;
    return true;
}

void JackDevice::activate(AudioProcess& process)
{
    // process_ is set first because JACK may call process() as soon as the client activates.
    process_ = &process;
    client_.activate(*this);
}

std::vector<std::string> JackDevice::connectOutputs(bool connect)
{
    // When connecting is not asked for, nothing is connected and no line is reported.
    if (!connect)
        return {};
    std::vector<std::string> lines;
    const std::vector<std::string> made = client_.connectOutputsToPlayback();
    if (made.empty())
        lines.push_back("the server has no playback ports: nothing connected");
    for (const std::string& c : made)
        lines.push_back("connected " + c);
    return lines;
}

} // namespace pmhost
