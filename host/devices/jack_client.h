#pragma once
// One client of a JACK server (jackd, or PipeWire's JACK layer): its audio and MIDI ports, the
// process callback that plays the host's audio thread, and what the server reports about the
// run (xruns, shutdown). It never starts a server: one that is not running is an error.
//
// Threads: the JackClient is built, given its ports, activated and closed on one thread (the
// host's main thread). JACK calls JackProcess::process on its own realtime thread, the host's
// audio thread; the port-buffer accessors below are for that thread, inside that call. The
// counters (xruns, load, shutdown) may be read on any thread.
// Ownership: the client belongs to its creator; the JackProcess given to activate() must outlive
// the client or its deactivate().

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <jack/types.h>

namespace pmhost {

// What runs on the audio thread once per JACK cycle. It must not allocate, lock or wait.
class JackProcess {
public:
    virtual ~JackProcess() = default;
    // Called for every cycle of `frames` samples; the port buffers are valid during the call.
    virtual void process(uint32_t frames) noexcept = 0;
};

// One MIDI message of a cycle, as JACK hands it over: valid during the process call only.
struct JackMidiEvent {
    uint32_t frame = 0;
    const uint8_t* bytes = nullptr;
    size_t size = 0;
};

class JackClient {
public:
    // Opens client `clientName` on the server `serverName` (empty: the default server, or the
    // one $JACK_DEFAULT_SERVER names). HostError when no such server runs, saying so and how
    // to start one.
    JackClient(const std::string& clientName, const std::string& serverName);
    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    // The server's figures when the client opened.
    uint32_t sampleRate() const { return sampleRate_; }
    uint32_t blockSize() const { return blockSize_; }
    // The block size now: a server may change it while the client runs.
    uint32_t currentBlockSize() const { return currentBlockSize_.load(std::memory_order_relaxed); }
    // The name the client got (the server may add a suffix when the name is taken).
    const std::string& name() const { return name_; }
    // The server's name: as given, else as $JACK_DEFAULT_SERVER gives it, else "default".
    const std::string& serverLabel() const { return serverLabel_; }

    // Ports, before activate(); each returns the port's index among those of its kind.
    // HostError naming the port when the server refuses it.
    int addAudioOutput(const std::string& name);
    int addAudioInput(const std::string& name);
    int addMidiInput(const std::string& name);
    // The full name ("client:port") of a port, for connecting from elsewhere.
    std::string audioOutputName(int index) const;
    std::string audioInputName(int index) const;
    std::string midiInputName(int index) const;
    size_t audioOutputCount() const { return audioOutputs_.size(); }
    size_t audioInputCount() const { return audioInputs_.size(); }
    size_t midiInputCount() const { return midiInputs_.size(); }

    // Audio thread, inside process(frames): the buffers of this cycle.
    float* audioOutput(int index, uint32_t frames) const;
    const float* audioInput(int index, uint32_t frames) const;
    // Audio thread, inside process(frames): the MIDI messages of this cycle on one input, in
    // order of their frames. `event` is filled for 0 <= i < midiEventCount().
    uint32_t midiEventCount(int index, uint32_t frames) const;
    bool midiEvent(int index, uint32_t frames, uint32_t i, JackMidiEvent& event) const;

    // Starts calling `process` on the audio thread. HostError when the server refuses.
    void activate(JackProcess& process);
    // Stops calling it; returns once no call is running (so a call that never returns keeps it
    // waiting: see live/live_run.cpp for how a stalled processor is left behind instead). Safe to
    // call more than once.
    void deactivate();

    // Connects the audio outputs to the server's playback ports as playbackPortsOf says
    // (devices/audio_device.h): output i to playback port i modulo their count, a lone output to
    // the first two. Returns the connections made, as "from -> to" lines; none when the
    // server has no playback ports.
    std::vector<std::string> connectOutputsToPlayback();

    // Cycles the server reported late since activation.
    uint64_t xruns() const { return xruns_.load(std::memory_order_relaxed); }
    // The server's own DSP load, in percent.
    float serverLoad() const;
    // Whether the server went away (or closed this client), and why.
    bool shutDown() const { return shutDown_.load(std::memory_order_acquire); }
    std::string shutdownReason() const;

    // libjack's own error messages since a client last opened, which it would print on
    // standard error: they are counted and the last kept instead (any thread).
    static uint64_t libraryMessages();
    static std::string lastLibraryMessage();

private:
    static int onProcess(uint32_t frames, void* self);
    static int onXrun(void* self);
    static int onBufferSize(uint32_t frames, void* self);
    static void onShutdown(jack_status_t code, const char* reason, void* self);

    int addPort(std::vector<jack_port_t*>& ports, const std::string& name, const char* type, unsigned long flags);
    std::string portName(const std::vector<jack_port_t*>& ports, int index) const;

    jack_client_t* client_ = nullptr;
    std::string name_;
    std::string serverLabel_;
    uint32_t sampleRate_ = 0;
    uint32_t blockSize_ = 0;
    std::vector<jack_port_t*> audioOutputs_;
    std::vector<jack_port_t*> audioInputs_;
    std::vector<jack_port_t*> midiInputs_;
    JackProcess* process_ = nullptr;
    bool active_ = false;

    std::atomic<uint64_t> xruns_{0};
    std::atomic<bool> shutDown_{false};
    std::atomic<uint32_t> currentBlockSize_{0};
    char shutdownReason_[256] = {};
};

} // namespace pmhost
