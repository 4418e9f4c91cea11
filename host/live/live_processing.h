#pragma once
// The audio thread of a live run: what the audio device's callback does each cycle. It feeds
// the engine the cycle's inputs (the patch's test signals, files and timed messages through the
// session layer's feeds; the device's audio and MIDI inputs), runs it, copies the live outputs
// to the device's ports, and hands the recording and the event log to another thread through
// lock-free rings. A cycle longer than the engine's block (a server that changed its block
// size) runs as several blocks.
//
// Threads: built and read on the main thread; process() on the device's audio thread. process
// allocates nothing, takes no lock, waits on nothing and throws nothing: what could fail (pins
// that are not audio outputs, blocks larger than the engine's) is settled when it is built, and
// full lists refuse and count (the engine's fixedCapacity, the log's). The allocation counter
// watches the whole call (allocations()).

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "devices/audio_device.h"
#include "engine/engine.h"
#include "engine/event_log.h"
#include "engine/live_value_queue.h"
#include "live/cycle_meter.h"
#include "live/live_ports.h"
#include "session/frame_ring.h"
#include "session/input_feeds.h"
#include "session/timed_messages.h"

namespace pmhost {

// One entry of the event log on its way to the main thread, with its bytes.
struct LoggedEvent {
    LogEntry entry;
    uint8_t bytes[kMaxCrossingValueBytes];
};

class LiveProcessing final : public AudioProcess {
public:
    // The engine runs the patch of `run`, prepared at the device's rate and block size.
    // `recorded`: the outputs whose samples go to `recording` (null: none); `log`:
    // where the engine's log goes (null: no log); MIDI from the device's ports is logged as
    // coming from the port (EventLog::addSource with its full name, in the order of the ports).
    LiveProcessing(const PreparedRun& run, const LivePorts& ports, AudioDevice& device, Engine& engine,
                   LiveValueQueue& toPanels, FrameRing* recording, EventLog* log);
    ~LiveProcessing() override;

    void process(uint32_t frames) noexcept override;

    // One other thread (the run's keeper): reads the patch's audio files ahead of the callback (call it often; the
    // constructor has read the first stretch). HostError when a file cannot be read.
    void readInputsAhead() { feeds_.readAhead(); }
    // Frames of input files the callback needed before they were read (played as silence).
    uint64_t lateInputFrames() const { return feeds_.lateFrames(); }

    // The same thread: the next entry of the log, if any.
    bool popLogged(LoggedEvent& event) noexcept;

    // Any thread.
    int64_t position() const { return position_.load(std::memory_order_acquire); }
    // How long the cycle in progress has been running, in nanoseconds (0 between cycles): a
    // watchdog's measure of a processor that stalls.
    int64_t busyNanoseconds() const;
    uint64_t allocations() const { return allocations_.load(std::memory_order_relaxed); }
    uint64_t lostLogEntries() const { return lostLog_.load(std::memory_order_relaxed); }
    CycleMeter& meter() { return meter_; }

private:
    struct Port {
        PinRef pin;
        int32_t external = -1; // inputs: the engine's external input
    };
    struct LogQueue;

    void runBlock(uint32_t cycleOffset, int32_t frames) noexcept;
    void passLog() noexcept;

    AudioDevice& device_;
    Engine& engine_;
    LiveValueQueue& toPanels_;
    FrameRing* recording_;
    EventLog* log_;
    InputFeeds feeds_;
    TimedMessages messages_;
    std::vector<Port> outputs_;
    std::vector<Port> inputs_;
    std::vector<PinRef> midi_;
    std::vector<PinRef> midiSources_; // in the log
    std::vector<const float*> outputSamples_;
    std::vector<const float*> recordedBuffers_;

    std::unique_ptr<LogQueue> logQueue_;
    LoggedEvent scratch_{};
    uint32_t frames_ = 0; // of the cycle being processed

    CycleMeter meter_;
    std::atomic<int64_t> position_{0};
    std::atomic<int64_t> cycleStart_{0}; // steady clock, nanoseconds; 0 between cycles
    std::atomic<uint64_t> allocations_{0};
    std::atomic<uint64_t> lostLog_{0};
};

} // namespace pmhost
