#pragma once
// The device-free clock (`pmhost play --device none`): a thread of its own calls the run's
// process callback once per block, each call due when the samples before it have lasted their
// time at the patch's rate, so that the session runs in real time with no audio hardware and no
// audio server (a build machine, a test, a desktop without sound). Its outputs are heard
// nowhere (record them with --record); its inputs are silence and its MIDI inputs receive
// nothing. A cycle that starts more than kLateLimit after it was due counts as late (an xrun)
// and the clock goes on from there instead of hurrying to catch up; no sample is ever skipped.
//
// Threads and ownership: as audio_device.h says; the audio thread is the clock's.

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "devices/audio_device.h"

namespace pmhost {

class ClockDevice final : public AudioDevice {
public:
    static constexpr std::chrono::milliseconds kLateLimit{100};

    ClockDevice(uint32_t sampleRate, uint32_t blockSize);
    ~ClockDevice() override;

    std::string description() const override;
    std::string kind() const override { return "clock"; }
    uint32_t sampleRate() const override { return sampleRate_; }
    uint32_t blockSize() const override { return blockSize_; }

    int addAudioOutput(const std::string& name) override;
    int addAudioInput(const std::string& name) override;
    int addMidiInput(const std::string& name) override;
    std::string audioOutputName(int index) const override { return outputNames_.at(static_cast<size_t>(index)); }
    std::string audioInputName(int index) const override { return inputNames_.at(static_cast<size_t>(index)); }
    std::string midiInputName(int index) const override { return midiNames_.at(static_cast<size_t>(index)); }
    size_t audioOutputCount() const override { return outputNames_.size(); }
    size_t audioInputCount() const override { return inputNames_.size(); }
    size_t midiInputCount() const override { return midiNames_.size(); }

    float* audioOutput(int index, uint32_t) const override;
    const float* audioInput(int, uint32_t) const override { return silence_.data(); }
    uint32_t midiEventCount(int, uint32_t) const override { return 0; }
    bool midiEvent(int, uint32_t, uint32_t, DeviceMidiEvent&) const override { return false; }

    void activate(AudioProcess& process) override;
    void deactivate() override;
    std::vector<std::string> connectOutputs(bool connect) override;
    std::vector<std::string> notes() const override;

    uint64_t xruns() const override { return xruns_.load(std::memory_order_relaxed); }
    bool stopped() const override { return false; }
    std::string stopReason() const override { return {}; }

private:
    void run();

    uint32_t sampleRate_;
    uint32_t blockSize_;
    std::vector<std::string> outputNames_;
    std::vector<std::string> inputNames_;
    std::vector<std::string> midiNames_;
    mutable std::vector<std::vector<float>> outputs_;
    std::vector<float> silence_;
    AudioProcess* process_ = nullptr;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<uint64_t> xruns_{0};
};

} // namespace pmhost
