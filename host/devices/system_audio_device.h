#pragma once
// The system's shared-mode audio as the live run's device (Windows builds), through the audio
// I/O library built from its Debian sources (cmake/windows_deps/portaudio.cmake): the WASAPI devices first
// (the shared-mode audio engine, mixed with the rest of the desktop at its own rate), the MME
// ones where a system has no WASAPI device. The stream runs at the device's own rate in blocks
// of kDefaultBlockSize frames unless asked for others (`pmhost play --buffer`); the run's outputs go to the device's channels, output i to channel i
// modulo their count, summed where several share one, as JACK connects them; the [live]
// inputs come from the default input device of the same kind, channel i modulo their count.
// The library has no MIDI ports here: a patch's [live] MIDI inputs receive nothing, and the
// run says so.
//
// Threads and ownership: as audio_device.h says; the audio thread is the library's.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "devices/audio_device.h"

namespace pmhost {

class SystemAudioDevice final : public AudioDevice {
public:
    static constexpr uint32_t kDefaultBlockSize = 512;

    // Opens `device` (empty: the default output device; else a name or an index as
    // listSystemAudioDevices() shows them). HostError when there is no output device at all,
    // when `device` matches none or several, or when the device refuses the stream.
    // `blockSize`: frames per block.
    explicit SystemAudioDevice(const std::string& device, uint32_t blockSize = kDefaultBlockSize);
    ~SystemAudioDevice() override;
    SystemAudioDevice(const SystemAudioDevice&) = delete;
    SystemAudioDevice& operator=(const SystemAudioDevice&) = delete;

    std::string description() const override;
    std::string kind() const override { return "audio device"; }
    uint32_t sampleRate() const override { return sampleRate_; }
    uint32_t blockSize() const override { return blockSize_; }

    int addAudioOutput(const std::string& name) override;
    int addAudioInput(const std::string& name) override;
    int addMidiInput(const std::string& name) override;
    std::string audioOutputName(int index) const override;
    std::string audioInputName(int index) const override;
    std::string midiInputName(int index) const override { return midiNames_.at(static_cast<size_t>(index)); }
    size_t audioOutputCount() const override { return outputNames_.size(); }
    size_t audioInputCount() const override { return inputNames_.size(); }
    size_t midiInputCount() const override { return midiNames_.size(); }

    float* audioOutput(int index, uint32_t) const override;
    const float* audioInput(int index, uint32_t) const override;
    uint32_t midiEventCount(int, uint32_t) const override { return 0; }
    bool midiEvent(int, uint32_t, uint32_t, DeviceMidiEvent&) const override { return false; }

    void activate(AudioProcess& process) override;
    void deactivate() override;
    std::vector<std::string> connectOutputs(bool connect) override;
    std::vector<std::string> notes() const override;

    uint64_t xruns() const override { return xruns_.load(std::memory_order_relaxed); }
    bool stopped() const override;
    std::string stopReason() const override;

    // Called by the library on its audio thread.
    int onCycle(const void* input, void* output, unsigned long frames, unsigned long flags) noexcept;
    void onFinished() noexcept;

private:
    void open();

    int device_ = -1;      // the library's index
    int inputDevice_ = -1; // with [live] inputs
    std::string name_;
    std::string inputName_;
    std::string api_;
    uint32_t sampleRate_ = 0;
    uint32_t blockSize_;
    int channels_ = 0;
    int inputChannels_ = 0;
    std::vector<std::string> outputNames_;
    std::vector<std::string> inputNames_;
    std::vector<std::string> midiNames_;
    mutable std::vector<std::vector<float>> outputs_;
    std::vector<std::vector<float>> inputs_;
    std::vector<float> silence_;
    void* stream_ = nullptr;
    AudioProcess* process_ = nullptr;
    bool active_ = false;
    const void* cycleInput_ = nullptr; // during a cycle
    std::atomic<uint64_t> xruns_{0};
    std::atomic<bool> finished_{false};
};

// The output devices there are, one line each ("3: Speakers (...) - WASAPI, 2 channels at
// 48000 Hz (default)"), the default first; none when the system has none. HostError when the
// audio I/O library cannot start.
std::vector<std::string> listSystemAudioDevices();

} // namespace pmhost
