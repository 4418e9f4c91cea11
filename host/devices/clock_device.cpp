/*
 * Runs the run's process callback on a thread of its own, paced by steady_clock instead of a sound
 * card. Ports are kept only as names: each output gets a zeroed buffer of one block, and every
 * input reads one shared silent block. activate() starts run(), deactivate() clears the flag and
 * joins, and the destructor calls deactivate(), so the thread never outlives the object.
 */
#include "devices/clock_device.h"

#include "core/host_error.h"

#if defined(_WIN32)
#include <windows.h>
#include <timeapi.h>
#endif

namespace pmhost {

ClockDevice::ClockDevice(uint32_t sampleRate, uint32_t blockSize)
    : sampleRate_(sampleRate), blockSize_(blockSize), silence_(blockSize, 0.0f)
{
    // A zero rate would divide by zero in run()'s block timing, and a zero block would make every
    // block due at once.
    if (sampleRate == 0 || blockSize == 0)
        throw HostError("the device-free clock needs a sample rate and a block size above 0");
}

ClockDevice::~ClockDevice()
{
    deactivate();
}

std::string ClockDevice::description() const
{
    return "the device-free clock (--device none)";
}

int ClockDevice::addAudioOutput(const std::string& name)
{
    outputNames_.push_back(name);
    // The returned index is the position in both outputNames_ and outputs_, which are pushed
    // together to stay in step.
    outputs_.emplace_back(blockSize_, 0.0f);
    return static_cast<int>(outputNames_.size() - 1);
}

int ClockDevice::addAudioInput(const std::string& name)
{
    inputNames_.push_back(name);
    return static_cast<int>(inputNames_.size() - 1);
}

int ClockDevice::addMidiInput(const std::string& name)
{
    midiNames_.push_back(name);
    return static_cast<int>(midiNames_.size() - 1);
}

// The frame count is ignored because the buffer always holds blockSize_ floats, the only count
// run() passes.
float* ClockDevice::audioOutput(int index, uint32_t) const
{
    return outputs_[static_cast<size_t>(index)].data();
}

void ClockDevice::activate(AudioProcess& process)
{
    // A second activate() keeps the first process and thread.
    if (running_)
        return;
    // process_ is set before the thread starts, so run() never sees it null.
    process_ = &process;
    running_ = true;
    thread_ = std::thread([this] { run(); });
}

void ClockDevice::deactivate()
{
    // run() tests the flag once per block, so join() waits at most one sleep and one process call.
    running_ = false;
    if (thread_.joinable())
        thread_.join();
}

std::vector<std::string> ClockDevice::connectOutputs(bool)
{
    return {"no audio device: the outputs are heard nowhere (--record keeps them)"};
}

std::vector<std::string> ClockDevice::notes() const
{
    std::vector<std::string> lines;
    if (!inputNames_.empty())
        lines.push_back("the audio inputs play silence: the clock has no inputs");
    if (!midiNames_.empty())
        lines.push_back("the MIDI inputs receive nothing: the clock has no MIDI");
    return lines;
}

void ClockDevice::run()
{
#if defined(_WIN32)
    // The system's timer ticks every 15.6 ms unless asked for finer ones while the clock runs.
    timeBeginPeriod(1);
#endif
    using Clock = std::chrono::steady_clock;
    // Each due time is computed from `start` rather than added up block by block, so rounding
    // never drifts: at 48000 Hz with 256-frame blocks, block 3 is due 3*256/48000 s = 16 ms after
    // start.
    const auto blockTime = [&](uint64_t blocks) {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
            static_cast<double>(blocks) * blockSize_ / sampleRate_));
    };
    Clock::time_point start = Clock::now();
    uint64_t blocks = 0; // since `start`
    while (running_.load(std::memory_order_acquire)) {
        const Clock::time_point due = start + blockTime(blocks);
        const Clock::time_point now = Clock::now();
        if (now < due) {
            std::this_thread::sleep_until(due);
        } else if (now - due > kLateLimit) {
            xruns_.fetch_add(1, std::memory_order_relaxed);
            start = now;
            blocks = 0;
        }
        process_->process(blockSize_);
        ++blocks;
    }
#if defined(_WIN32)
    timeEndPeriod(1);
#endif
}

} // namespace pmhost
