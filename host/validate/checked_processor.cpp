/*
 * Wraps a ProcessorRunner so that each block is timed and then checked against the plugin's
 * description. timed runs one block and adds its wall time and frame count to running totals,
 * which feed both context pacing and realTimeFactor, then calls check. check reads only the
 * records that arrived since the previous block, through one counter per record list, and turns
 * each finding into a failure or warning through report or remark, which drop repeats of a key
 * such as "value-size-3". outputStreaming_ carries each output's last announced streaming state
 * across blocks, so that a later sleep request can be judged.
 */
#include "validate/checked_processor.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "audio/unwritten_sample.h"
#include "core/text.h"
#include "description/described_module.h"
#include "validate/test_support.h"

namespace pmhost::validate {

namespace {

// None turns off the runner's output checks entirely; BuffersOnly keeps them but skips settled
// claims; only All enables both.
RunnerOptions checked(RunnerOptions options, CheckedProcessor::OutputChecks checks)
{
    options.checkOutputs = checks != CheckedProcessor::OutputChecks::None;
    options.checkSettledClaims = checks == CheckedProcessor::OutputChecks::All;
    return options;
}

// %.6g keeps six significant digits, so 0.1f prints as 0.1 rather than its full binary expansion.
std::string sampleText(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", static_cast<double>(value));
    return text;
}

} // namespace

// The runner is built from the plugin's identifier and described pins, so subject.plugin must be
// non-null and library-scope subjects cannot be used here. subject_ is held by reference and must
// outlive this object.
CheckedProcessor::CheckedProcessor(const ModuleLibrary& library, const Subject& subject, TestContext& context,
                                   RunnerOptions options, bool audioStreaming, OutputChecks checks)
    : subject_(subject), context_(context),
      runner_(library, widen(subject.plugin->identifier), runnerPins(*subject.plugin, audioStreaming), checked(options, checks)),
      sampleRate_(options.sampleRate)
{
}

// When raw is true, events must be non-null because it is dereferenced; block and rawBlock are the
// only callers and keep that pairing.
void CheckedProcessor::timed(int32_t frames, bool raw, const std::vector<RawEvent>* events)
{
    const auto start = std::chrono::steady_clock::now();
    if (raw)
        runner_.runRawBlock(frames, *events);
    else
        runner_.runBlock(frames);
    // Only the runner call is timed, not check, so the cost of the checks never lowers the
    // real-time factor.
    processSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    framesRun_ += frames;
    // Dividing frames by the sample rate gives audio seconds, e.g. 4800 frames at 48000 Hz is 0.1
    // s.
    context_.pace(framesRun_ / sampleRate_, processSeconds_);
    check(frames);
}

void CheckedProcessor::block(int32_t frames)
{
    timed(frames, false, nullptr);
}

void CheckedProcessor::rawBlock(int32_t frames, const std::vector<RawEvent>& events)
{
    timed(frames, true, &events);
}

double CheckedProcessor::realTimeFactor() const
{
    // Before any block processSeconds_ is 0, so -1 marks "not measured" instead of dividing by
    // zero.
    if (processSeconds_ <= 0.0)
        return -1.0;
    // Example: 96000 frames at 48000 Hz processed in 0.5 s gives 2 s / 0.5 s = 4, four times
    // faster than real time.
    return framesRun_ / sampleRate_ / processSeconds_;
}

void CheckedProcessor::report(const std::string& key, const std::string& detail)
{
    // insert reports false in .second for a key already present, so each key fails the test once
    // however many blocks repeat it; remark shares the same set.
    if (reported_.insert(key).second)
        context_.fail(detail);
}

void CheckedProcessor::remark(const std::string& key, const std::string& detail)
{
    if (reported_.insert(key).second)
        context_.warn(detail);
}

void CheckedProcessor::check(int32_t frames)
{
    const SentRecords& host = runner_.sent();
    // blocksRun already counts the block just run, hence the -1: the first block is named "block
    // 0".
    const std::string where = " (block " + std::to_string(runner_.blocksRun() - 1) + " of " + std::to_string(frames) +
                              " samples)";

    // Records the step of the first block whose process call raised the allocation count; later
    // increases leave it unchanged.
    if (runner_.allocationsInProcess() > allocationsSeen_ && firstAllocationStep_.empty())
        firstAllocationStep_ = context_.outcome().lastStep;
    allocationsSeen_ = runner_.allocationsInProcess();

    const auto& values = host.pinValues();
    // valuesSeen_ persists across blocks, so each value record is examined once, after the block
    // that produced it.
    for (; valuesSeen_ < values.size(); ++valuesSeen_) {
        const PinValueRecord& v = values[valuesSeen_];
        const PinDescription* pin = describedPin(subject_, v.pin);
        const std::string label = pinLabel(subject_, v.pin);
        // Checks go from most to least basic, and continue skips the rest once a value's pin is
        // unknown, an input, or audio, since its size would then say nothing.
        if (!pin) {
            report("value-undescribed-" + std::to_string(v.pin), "the processor sent a value on " + label + where);
            continue;
        }
        if (pin->direction != PinDirection::Out) {
            report("value-input-" + std::to_string(v.pin), "the processor sent a value on " + label +
                                                               ", which is described as an input" + where);
            continue;
        }
        if (pin->type == PinType::Audio) {
            report("value-audio-" + std::to_string(v.pin),
                   "the processor sent a value on " + label + ", described as audio: its pin in the code is "
                   "a control or MIDI pin" + where);
            continue;
        }
        const int32_t size = static_cast<int32_t>(v.bytes.size());
        const int32_t expected = rawSizeOf(pin->type);
        // MIDI only needs a non-empty payload and text an even byte count; every other type must
        // equal rawSizeOf for that type.
        const bool sizeOk = pin->type == PinType::Midi   ? size > 0
                            : pin->type == PinType::Text ? size % 2 == 0
                                                         : size == expected;
        if (!sizeOk)
            report("value-size-" + std::to_string(v.pin),
                   label + " is described " + pinTypeName(pin->type) +
                       (expected ? " (" + std::to_string(expected) + (expected == 1 ? " byte)" : " bytes)") : std::string()) +
                       " but the processor sent " + std::to_string(size) +
                       " bytes: the pin in the code has another type" + where);
        // Only a correctly sized float is decoded; memcpy avoids reading the byte buffer through a
        // possibly misaligned float pointer.
        if (pin->type == PinType::Float && size == 4) {
            float value;
            std::memcpy(&value, v.bytes.data(), 4);
            if (!std::isfinite(value))
                report("value-nonfinite-" + std::to_string(v.pin), "the processor sent the non-finite value " +
                                                                       formatPinValue(value) + " on " + label +
                                                                       " at offset " + std::to_string(v.offset) + where);
        }
        // An offset equal to frames is accepted: for a 256-sample block, offsets 0 to 256 pass and
        // 257 fails.
        if (v.offset < 0 || v.offset > frames)
            report("value-offset-" + std::to_string(v.pin), "the processor sent a value on " + label + " at offset " +
                                                                std::to_string(v.offset) + ", outside its block" + where);
    }

    const auto& streaming = host.streamingChanges();
    for (; streamingSeen_ < streaming.size(); ++streamingSeen_) {
        const StreamingRecord& s = streaming[streamingSeen_];
        const PinDescription* pin = describedPin(subject_, s.pin);
        const std::string label = pinLabel(subject_, s.pin);
        // Streaming is valid only on a described audio output; for an undescribed pin, the message
        // leaves out the type clause.
        if (!pin || pin->type != PinType::Audio || pin->direction != PinDirection::Out) {
            report("streaming-" + std::to_string(s.pin),
                   "the processor announced streaming on " + label +
                       (pin ? std::string(", described as ") + pinTypeName(pin->type) + " " +
                                  pinDirectionName(pin->direction) + ": only audio outputs stream"
                            : std::string()) +
                       where);
            continue;
        }
        if (s.offset < 0 || s.offset > frames)
            report("streaming-offset-" + std::to_string(s.pin), "the processor announced streaming on " + label +
                                                                    " at offset " + std::to_string(s.offset) +
                                                                    ", outside its block" + where);
        // Stored even when the offset was outside the block, so later sleep checks use the pin's
        // latest announced state.
        outputStreaming_[s.pin] = s.streaming;
    }

    const auto& sleeps = host.sleepRequests();
    // Each new sleep request is judged against every output's last announcement; the single key
    // "sleep-streaming" limits this to one report in total, naming the first streaming pin found.
    for (; sleepsSeen_ < sleeps.size(); ++sleepsSeen_) {
        for (const auto& [pin, streams] : outputStreaming_)
            if (streams)
                report("sleep-streaming", "the processor asked to sleep while " + pinLabel(subject_, pin) +
                                              " was announced streaming" + where);
    }

    const auto& faults = runner_.outputFaults();
    for (; faultsSeen_ < faults.size(); ++faultsSeen_) {
        const OutputFault& f = faults[faultsSeen_];
        const std::string label = pinLabel(subject_, f.pin);
        // A one-sample fault reads "sample 5", a range "samples 5 to 9".
        const std::string span = f.first == f.last ? "sample " + std::to_string(f.first)
                                                   : "samples " + std::to_string(f.first) + " to " + std::to_string(f.last);
        if (f.kind == OutputFault::Kind::Unwritten)
            report("unwritten-" + std::to_string(f.pin),
                   label + " left " + span + " of the block unwritten: the host would play what the buffer held "
                           "before (render every sample of every output while awake)" + where);
        else
            report("overrun-" + std::to_string(f.pin),
                   label + " was written past the end of its block, at " + span +
                       (f.last >= runner_.maxBlockSize() ? " (past the end of its buffer of " +
                                                               std::to_string(runner_.maxBlockSize()) + " samples)"
                                                         : std::string()) +
                       where);
    }
    const auto& claims = runner_.brokenClaims();
    for (; claimsSeen_ < claims.size(); ++claimsSeen_) {
        const SettledOutputs::BrokenClaim& c = claims[claimsSeen_];
        report("claim-" + std::to_string(c.pin),
               "declared " + pinLabel(subject_, c.pin) + " settled at sample " + std::to_string(c.declaredAt) +
                   ", then wrote " + sampleText(c.wrote) + " at " + std::to_string(c.wroteAt) + " (the host holds " +
                   sampleText(c.held) + " once the processor sleeps: declare it streaming while it changes)" + where);
    }

    // Only described audio outputs are scanned, and only their first frames samples in this block.
    for (const PinDescription& pin : subject_.plugin->pins) {
        if (pin.type != PinType::Audio || pin.direction != PinDirection::Out)
            continue;
        const std::span<float> out = runner_.buffer(pin.index);
        bool denormalSeen = false;
        for (int32_t i = 0; i < frames; ++i) {
            const float sample = out[static_cast<size_t>(i)];
            if (isUnwritten(sample))
                continue; // named above
            if (!std::isfinite(sample)) {
                report("nonfinite-" + std::to_string(pin.index),
                       "non-finite sample " + formatPinValue(sample) + " on " + pinLabel(subject_, pin.index) +
                           " at sample " + std::to_string(i) + where);
                // Stops at the first non-finite sample of a pin, since later ones would only
                // repeat the key already reported.
                break;
            }
            if (!denormalSeen && std::fpclassify(sample) == FP_SUBNORMAL) {
                // Slow on most processors, and inaudible: a warning, once per pin.
                denormalSeen = true;
                char text[32];
                std::snprintf(text, sizeof text, "%.3g", static_cast<double>(sample));
                remark("denormal-" + std::to_string(pin.index),
                       std::string("denormal sample ") + text + " on " + pinLabel(subject_, pin.index) + " at sample " +
                           std::to_string(i) + where + ": flush values this small to zero (they are slow to compute)");
            }
        }
    }
}

} // namespace pmhost::validate
