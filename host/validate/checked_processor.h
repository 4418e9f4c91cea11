#pragma once
// A processor under test: a ProcessorRunner on the described pins, and after every block a
// check of everything the processor did in it against its description: values only on
// described control and MIDI outputs with the described size, streaming only on audio
// outputs, offsets inside the block, finite output samples and float values (a denormal
// sample is a warning), no sleep request while an output is announced streaming, every sample
// of every audio output written and none past the block, and outputs declared settled that keep
// their value (RunnerOptions::checkOutputs). Each
// kind of finding is reported once, with its pin and sample.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "audio/processor_runner.h"
#include "validate/catalogue.h"

namespace pmhost::validate {

class CheckedProcessor {
public:
    // What the runner checks on the audio outputs (RunnerOptions::checkOutputs): everything; the
    // buffers but not settled claims, where the test feeds noise to inputs it declares settled
    // (random blocks); nothing, where the runner's own work must not count (the speed test).
    enum class OutputChecks { All, BuffersOnly, None };

    // Creates, hands over the host, opens and attaches (throws HostError when that fails).
    CheckedProcessor(const ModuleLibrary& library, const Subject& subject, TestContext& context,
                     RunnerOptions options = {}, bool audioStreaming = true, OutputChecks checks = OutputChecks::All);

    ProcessorRunner& runner() { return runner_; }

    // One block of the queued events, or exactly these events; then the checks.
    void block(int32_t frames);
    void rawBlock(int32_t frames, const std::vector<RawEvent>& events);

    // Audio seconds rendered over the seconds process took, over all blocks so far (at the
    // rate the host answers); -1 before the first block.
    double realTimeFactor() const;
    double sampleRate() const { return sampleRate_; }

    // Sleep requests seen so far.
    size_t sleepRequests() const { return runner_.sent().sleepRequests().size(); }
    // The step during which the first heap allocation inside process was counted.
    const std::string& firstAllocationStep() const { return firstAllocationStep_; }

private:
    void timed(int32_t frames, bool raw, const std::vector<RawEvent>* events);
    void check(int32_t frames);
    void report(const std::string& key, const std::string& detail);
    void remark(const std::string& key, const std::string& detail); // a warning, once per key

    const Subject& subject_;
    TestContext& context_;
    ProcessorRunner runner_;
    size_t valuesSeen_ = 0;
    size_t streamingSeen_ = 0;
    size_t sleepsSeen_ = 0;
    size_t faultsSeen_ = 0;
    size_t claimsSeen_ = 0;
    uint64_t allocationsSeen_ = 0;
    std::string firstAllocationStep_;
    std::map<int32_t, bool> outputStreaming_;
    std::set<std::string> reported_;
    double sampleRate_;
    double framesRun_ = 0.0;
    double processSeconds_ = 0.0;
};

} // namespace pmhost::validate
