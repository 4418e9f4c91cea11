/*
 * ProcessorSlot owns one opened processor with its AudioHost, a buffer per audio pin, and a
 * SettledOutputs. As the host's sink it sees each streaming change and sleep request the processor
 * makes, keeps them, and passes them on to the owner. call wraps process in a fixed order:
 * settled_'s beforeProcess, optional marking, the process call, the inspector, the claim check and
 * afterProcess. open builds a fresh processor whose host reports here, and adopt swaps it in for
 * the running one.
 */
#include "audio/processor_slot.h"

#include <algorithm>

#include "audio/processor_opening.h"
#include "audio/unwritten_sample.h"

namespace pmhost {

ProcessorSlot::ProcessorSlot(const ModuleLibrary& library, const std::u16string& identifier, const Setup& setup,
                             AudioHostSink* onward)
    : setup_(setup), onward_(onward)
{
    // Only the processor is opened here; the owner allocates buffers and attaches them afterwards.
    processor_ = open(library, identifier);
}

ProcessorSlot::~ProcessorSlot() = default;

ProcessorSlot::Opened ProcessorSlot::open(const ModuleLibrary& library, const std::u16string& identifier) const
{
    Opened opened;
    opened.host = std::make_unique<AudioHost>(setup_.services);
    opened.host->setSampleRate(setup_.sampleRate);
    opened.host->setMaxBlockSize(setup_.maxBlockSize);
    // A negative countdown means the largest block; with maxBlockSize 4096 the host answers 4096.
    opened.host->setSleepCountdown(setup_.sleepCountdown < 0 ? setup_.maxBlockSize : setup_.sleepCountdown);
    // The processor reports to this slot from its first call on; the slot reads only the
    // setup until adopt hands the processor in.
    opened.host->setSink(const_cast<ProcessorSlot*>(this));
    opened.plugin = openProcessor(library, identifier, *opened.host, setup_.attachThroughFactory);
    return opened;
}

void ProcessorSlot::adopt(Opened& fresh) noexcept
{
    // Swapping leaves the old processor and its host object in `fresh`, so nothing is destroyed on
    // this thread.
    std::swap(processor_.host, fresh.host);
    std::swap(processor_.plugin, fresh.plugin);
    sleeping_ = false;
    sleepRequested_ = false;
}

void ProcessorSlot::allocateBuffers(const std::vector<PinRole>& roles, int32_t samples)
{
    // All buffers and attachments are reset. Earlier attach calls no longer count, so the owner
    // must attach again.
    buffers_.assign(roles.size(), {});
    attached_.assign(roles.size(), nullptr);
    outputs_.clear();
    samples_ = samples;
    for (size_t pin = 0; pin < roles.size(); ++pin) {
        if (roles[pin] == PinRole::Other)
            continue;
        // Each audio buffer holds the block plus the guard, with a negative guard treated as 0.
        // For example, 4096 samples plus 1024 guard samples gives 5120.
        buffers_[pin].assign(static_cast<size_t>(samples) + static_cast<size_t>(std::max(setup_.guardSamples, 0)),
                             0.0f);
        if (roles[pin] == PinRole::AudioOut) {
            // Only the first `samples` of an output are registered for settled values; the guard
            // stays outside.
            settled_.add(static_cast<int32_t>(pin), buffers_[pin].data(), samples);
            outputs_.push_back(static_cast<int32_t>(pin));
        }
    }
    // The slot marks the outputs itself when asked to; else the settled outputs mark the block.
    if (setup_.checkSettledClaims)
        settled_.enableClaimCheck(setup_.markOutputs);
    if (processor_.host)
        processor_.host->setMaxBlockSize(samples);
}

int32_t ProcessorSlot::attach(int32_t pin, float* buffer)
{
    // attached_ changes only when the processor accepts the buffer.
    const int32_t code = processor_.plugin->attachBuffer(pin, buffer);
    if (code == abi::kOk)
        attached_[static_cast<size_t>(pin)] = buffer;
    return code;
}

void ProcessorSlot::markOutputs()
{
    // The whole buffer is marked, guard included, so findOverruns can see writes past the block.
    for (int32_t pin : outputs_)
        std::fill(buffers_[static_cast<size_t>(pin)].begin(), buffers_[static_cast<size_t>(pin)].end(),
                  unwrittenSample());
}

bool ProcessorSlot::call(int32_t frames, const abi::BlockEvent* events, int64_t blockStart, CallInspector* inspector)
{
    // The order matters. frames_ bounds the offsets of streaming declarations made during process.
    // sleepRequested_ is cleared so that only a request made in this call puts the processor to
    // sleep.
    settled_.beforeProcess(frames);
    if (setup_.markOutputs)
        markOutputs();
    frames_ = frames;
    sleepRequested_ = false;
    processor_.plugin->process(frames, events);
    ++calls_;
    sleeping_ = sleepRequested_;
    if (inspector)
        inspector->processed(frames);
    // Claims are checked before afterProcess fills the settled outputs, so the check sees what the
    // processor itself wrote.
    settled_.checkClaims(blockStart, frames);
    return settled_.afterProcess(frames, sleepRequested_);
}

void ProcessorSlot::pinValue(int32_t blockOffset, int32_t pinIndex, int32_t size, const void* data)
{
    if (onward_)
        onward_->pinValue(blockOffset, pinIndex, size, data);
}

// The offset is kept inside the block. With frames_ 64, an offset of 70 becomes 63 and -5 becomes
// 0; with frames_ 0, every offset becomes 0.
void ProcessorSlot::pinStreaming(int32_t blockOffset, int32_t pinIndex, bool streaming)
{
    // Kept inside the block, as every receiver sees it.
    settled_.declared(pinIndex, std::clamp(blockOffset, 0, std::max(frames_ - 1, 0)), streaming);
    if (onward_)
        onward_->pinStreaming(blockOffset, pinIndex, streaming);
}

void ProcessorSlot::sleepRequested()
{
    // The flag is read and cleared around each process call, while the count keeps growing across
    // calls.
    sleepRequested_ = true;
    ++sleepRequests_;
    if (onward_)
        onward_->sleepRequested();
}

} // namespace pmhost
