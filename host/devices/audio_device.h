#pragma once
// What a live run plays through: a JACK server (Linux), the system's shared-mode audio through
// the audio I/O library (Windows), or the device-free clock (any build) that runs the session in
// real time with no audio hardware. The run sees the same things of each: a sample rate and a
// block size, ports for its [live] outputs, inputs and MIDI inputs, a callback on the device's
// audio thread, and what went wrong on the way (late cycles, a device that stops).
//
// Threads: a device is opened, given its ports, activated and closed on the host's main thread.
// The device calls AudioProcess::process on its audio thread; the port-buffer accessors are for
// that thread, inside that call. The counters (xruns, load, stopped) may be read on any thread.
// Ownership: the device belongs to its opener; the AudioProcess given to activate() must outlive
// the device or its deactivate().

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pmhost {

// What runs on the audio thread once per cycle. It must not allocate, lock or wait.
class AudioProcess {
public:
    virtual ~AudioProcess() = default;
    // Called for every cycle of `frames` samples; the port buffers are valid during the call.
    virtual void process(uint32_t frames) noexcept = 0;
};

// One MIDI message of a cycle: valid during the process call only.
struct DeviceMidiEvent {
    uint32_t frame = 0;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    // What the device is, for the run's first line: "the JACK server \"default\" as \"pmhost\"".
    virtual std::string description() const = 0;
    // What it is in a sentence such as "the JACK server stopped the run": "JACK server".
    virtual std::string kind() const = 0;
    // The figures when it opened; the block size is the largest a cycle has, unless the device
    // may change it (currentBlockSize).
    virtual uint32_t sampleRate() const = 0;
    virtual uint32_t blockSize() const = 0;
    virtual uint32_t currentBlockSize() const { return blockSize(); }

    // Ports, before activate(); each returns the port's index among those of its kind.
    // HostError naming the port when the device refuses it.
    virtual int addAudioOutput(const std::string& name) = 0;
    virtual int addAudioInput(const std::string& name) = 0;
    virtual int addMidiInput(const std::string& name) = 0;
    // What a port is called where the user sees it ("client:port", "channel 1 of ...").
    virtual std::string audioOutputName(int index) const = 0;
    virtual std::string audioInputName(int index) const = 0;
    virtual std::string midiInputName(int index) const = 0;
    virtual size_t audioOutputCount() const = 0;
    virtual size_t audioInputCount() const = 0;
    virtual size_t midiInputCount() const = 0;

    // Audio thread, inside process(frames): the buffers of this cycle.
    virtual float* audioOutput(int index, uint32_t frames) const = 0;
    virtual const float* audioInput(int index, uint32_t frames) const = 0;
    // Audio thread, inside process(frames): the MIDI messages of this cycle on one input, in
    // order of their frames. `event` is filled for 0 <= i < midiEventCount().
    virtual uint32_t midiEventCount(int index, uint32_t frames) const = 0;
    virtual bool midiEvent(int index, uint32_t frames, uint32_t i, DeviceMidiEvent& event) const = 0;

    // Starts calling `process` on the audio thread. HostError when the device refuses.
    virtual void activate(AudioProcess& process) = 0;
    // Stops calling it; returns once no call is running (so a call that never returns keeps it
    // waiting: live/live_run.cpp leaves a stalled processor behind instead). Safe to call more than
    // once.
    virtual void deactivate() = 0;

    // Makes the outputs heard: returns lines for the run's header ("connected a -> b", or what
    // happened instead). `connect` false: what is left unconnected, where that means anything.
    virtual std::vector<std::string> connectOutputs(bool connect) = 0;
    // Lines for the run's header about ports that hear nothing on this device (a device
    // without MIDI, say); none by default.
    virtual std::vector<std::string> notes() const { return {}; }

    // Cycles the device reported late since activation.
    virtual uint64_t xruns() const = 0;
    // The device's own load in percent, where it has one (negative: none).
    virtual float deviceLoad() const { return -1.0f; }
    // Whether the device stopped the run (went away, closed the stream), and why ("the server
    // closed the connection").
    virtual bool stopped() const = 0;
    virtual std::string stopReason() const = 0;
    // The device's library's own messages, kept off the terminal: how many, and the last.
    virtual uint64_t libraryMessages() const { return 0; }
    virtual std::string lastLibraryMessage() const { return {}; }
    // The library's name in the summary ("libjack").
    virtual std::string libraryName() const { return {}; }
};

// Where the patch's live outputs play on a device with `ports` playback ports (or channels):
// output i on port i modulo `ports` (outputs past the last port wrap round and are summed there),
// and a patch with one output plays it on the first two ports, both speakers of a stereo pair.
// Returns the ports output `output` of `outputs` plays on (none when the device has no ports).
std::vector<size_t> playbackPortsOf(size_t output, size_t outputs, size_t ports);

// Which device a run plays through: `device` as the user gave it (`--device`): empty for the
// platform's default (the JACK server on Linux, the default output device on Windows), "none"
// for the device-free clock, a name or an index from listAudioDevices() on Windows.
struct DeviceChoice {
    std::string device;
    std::string server;                // JACK: the server's name (empty: the default)
    std::string clientName = "pmhost"; // JACK: the client's name
    uint32_t clockRate = 48000;        // the clock: the patch's rate and block size
    uint32_t clockBlock = 256;
    uint32_t block = 0;                // frames per block asked for (0: the device's default); the
                                       // clock takes it instead of the patch's, JACK refuses it
};

// Whether `device` names the device-free clock.
bool isClockDevice(const std::string& device);

// Opens the device chosen. HostError saying what is missing and how to get it: no server or no
// audio device, a name or index that matches none (with the devices there are).
std::unique_ptr<AudioDevice> openAudioDevice(const DeviceChoice& choice);

// The devices a run may choose from, one line each, for `pmhost play --list-devices`.
std::vector<std::string> listAudioDevices();

} // namespace pmhost
