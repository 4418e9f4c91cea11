/*
 * Wraps one JackClient member and forwards almost every AudioDevice call to it unchanged. Private
 * inheritance from JackProcess lets the device pass itself to the client without exposing
 * process() to callers. The device's only state of its own is the AudioProcess pointer that
 * process() forwards to. The client is opened in the constructor, and its destructor deactivates
 * and closes it.
 */
#pragma once
// A JACK client as the live run's audio device (Linux builds): the client's ports are the run's
// ports, its process callback the run's audio thread, and the server stopping the client stops
// the run. See jack_client.h for the client itself.
//
// Threads and ownership: as audio_device.h says.

#include <memory>
#include <string>

#include "devices/audio_device.h"
#include "devices/jack_client.h"

namespace pmhost {

class JackDevice final : public AudioDevice, private JackProcess {
public:
    // HostError when no such server runs (jack_client.h).
    JackDevice(const std::string& clientName, const std::string& serverName);

    std::string description() const override;
    std::string kind() const override { return "JACK server"; }
    uint32_t sampleRate() const override { return client_.sampleRate(); }
    // blockSize() is the size when the client opened. currentBlockSize() follows the server's
    // later changes through the client's buffer-size callback.
    uint32_t blockSize() const override { return client_.blockSize(); }
    uint32_t currentBlockSize() const override { return client_.currentBlockSize(); }

    int addAudioOutput(const std::string& name) override { return client_.addAudioOutput(name); }
    int addAudioInput(const std::string& name) override { return client_.addAudioInput(name); }
    int addMidiInput(const std::string& name) override { return client_.addMidiInput(name); }
    std::string audioOutputName(int index) const override { return client_.audioOutputName(index); }
    std::string audioInputName(int index) const override { return client_.audioInputName(index); }
    std::string midiInputName(int index) const override { return client_.midiInputName(index); }
    size_t audioOutputCount() const override { return client_.audioOutputCount(); }
    size_t audioInputCount() const override { return client_.audioInputCount(); }
    size_t midiInputCount() const override { return client_.midiInputCount(); }

    float* audioOutput(int index, uint32_t frames) const override { return client_.audioOutput(index, frames); }
    const float* audioInput(int index, uint32_t frames) const override { return client_.audioInput(index, frames); }
    uint32_t midiEventCount(int index, uint32_t frames) const override { return client_.midiEventCount(index, frames); }
    bool midiEvent(int index, uint32_t frames, uint32_t i, DeviceMidiEvent& event) const override;

    void activate(AudioProcess& process) override;
    void deactivate() override { client_.deactivate(); }
    std::vector<std::string> connectOutputs(bool connect) override;

    uint64_t xruns() const override { return client_.xruns(); }
    // This is the server's own DSP load in percent, as jack_cpu_load reports it.
    float deviceLoad() const override { return client_.serverLoad(); }
    // This turns true once the server's shutdown callback has run. stopReason() stays empty until
    // then.
    bool stopped() const override { return client_.shutDown(); }
    std::string stopReason() const override { return client_.shutdownReason(); }
    // These come from static counters shared by every JackClient in the process. They are reset
    // only when a client opens.
    uint64_t libraryMessages() const override { return JackClient::libraryMessages(); }
    std::string lastLibraryMessage() const override { return JackClient::lastLibraryMessage(); }
    std::string libraryName() const override { return "libjack"; }

private:
    // process_ is not checked, because JACK calls this only after activate() has set it.
    void process(uint32_t frames) noexcept override { process_->process(frames); }

    JackClient client_;
    AudioProcess* process_ = nullptr;
};

} // namespace pmhost
