#pragma once
// What the host holds on a processor's audio outputs around sleep. A processor declares an output
// settled from an offset (setPinStreaming false): from that sample on the output holds one value,
// the sample the processor rendered there, until it declares it again. When the processor asks to
// sleep, each settled output is filled with its settled value from its declaration (or from the
// start of the block, when it was declared in an earlier block) to the end of its buffer: the
// samples the processor did not render in the block of its request, and every block it sleeps
// through, read the settled value. An output still streaming (or never declared) when its
// processor sleeps breaks the processor's side of the contract; the host cannot know a value for
// it, so it reads silence from the block after the request on, and from then on, every time the
// processor wakes, it is cleared before each call, so samples the processor leaves read 0.
//
// Checking (checkClaims): a settled declaration is a promise that the output keeps one value.
// What the processor renders after it, while awake, is compared with the value the host holds;
// the first sample that breaks the promise is kept, once per pin, for the caller to report.
//
// Threads: built on the setup thread; the rest on the processing thread, allocation-free.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pmhost {

class SettledOutputs {
public:
    // Before processing: one audio output pin and its buffer of `capacity` samples (kept).
    // Adding a pin already added replaces its buffer.
    void add(int32_t pin, float* buffer, int32_t capacity);

    // setPinStreaming from the processor, `offset` already inside the block. Pins that are not
    // added are ignored.
    void declared(int32_t pin, int32_t offset, bool streaming);

    // Setup: keeps the declarations of each block (up to `perBlock` of them) for checkClaims.
    // Samples the processor did not render (after a sleep request) are told apart by
    // unwrittenSample(): `callerMarks` says the caller fills the outputs with it before each
    // call; otherwise beforeProcess does, and checkClaims turns what is left of it into 0.
    void enableClaimCheck(bool callerMarks, size_t perBlock = 64);
    bool checkingClaims() const { return checking_; }

    // After a process call of `frames` samples starting at sample `blockStart` of the run, and
    // before afterProcess: compares the samples rendered after each settled declaration with the
    // value held (the sample at the declaration); marked samples are not the processor's. A
    // no-op unless enableClaimCheck was called.
    void checkClaims(int64_t blockStart, int32_t frames);

    // An output declared settled at `declaredAt` (holding `held`) that then carried `wrote` at
    // `wroteAt` (samples of the run), without declaring itself streaming in between.
    struct BrokenClaim {
        int32_t pin = 0;
        int64_t declaredAt = 0;
        int64_t wroteAt = 0;
        float held = 0.0f;
        float wrote = 0.0f;
    };
    // At most one per pin, in the order found.
    const std::vector<BrokenClaim>& brokenClaims() const { return brokenClaims_; }

    // Before an awake process call of `frames` samples: clears the outputs that are not settled,
    // when the processor has ever slept with such an output (see above).
    void beforeProcess(int32_t frames)
    {
        headsPending_ = false;
        if (clearUnsettled_)
            clearUnsettled(frames);
        if (checking_ && !callerMarks_)
            markOutputs(frames);
    }
    // Before a block the processor sleeps through (it is not called): the samples before the
    // settled offset of the block of its request, which showed what it rendered there, take the
    // settled value too.
    void whileAsleep()
    {
        if (headsPending_)
            fillHeads();
    }
    // After the process call: takes each settled value declared in the block, and when the
    // processor asked to sleep, fills as described above. Returns whether a settled output's
    // value changed without the output streaming in between (its receivers must hear of it).
    bool afterProcess(int32_t frames, bool sleepRequested)
    {
        if (!pending_ && !sleepRequested)
            return false;
        return settle(frames, sleepRequested);
    }

    // The outputs, in the order added; after afterProcess returned true, `changed` marks those
    // whose settled value changed, from offset `changedAt`.
    struct Output {
        int32_t pin = 0;
        float* buffer = nullptr;
        int32_t capacity = 0;
        bool declaredOnce = false;
        bool streaming = false;
        bool redeclared = false;  // declared settled in this block while it was settled already
        int32_t at = -1;          // offset of the last settled declaration in this block, or -1
        float value = 0.0f;
        bool changed = false;
        int32_t changedAt = 0;
        int32_t head = 0;         // samples [0, head) to fill with the value while asleep
        // Claim check: settled at the end of the last checked block, since which sample.
        bool claimed = false;
        int64_t claimedAt = 0;
        bool claimBroken = false;
    };
    const std::vector<Output>& outputs() const { return outputs_; }
    // The settled value of an output pin (0 before any).
    float value(int32_t pin) const;
    bool isSettled(int32_t pin) const;

private:
    void clearUnsettled(int32_t frames);
    void markOutputs(int32_t frames);
    void fillHeads();
    bool settle(int32_t frames, bool sleepRequested);

    struct Declaration {
        int32_t pin;
        int32_t offset;
        bool streaming;
    };
    void checkSpan(Output& o, int64_t blockStart, int32_t begin, int32_t end, float held, int64_t since);

    std::vector<Output> outputs_;
    bool checking_ = false;
    bool callerMarks_ = false;
    std::vector<Declaration> declarations_; // this block's, for checkClaims (reserved)
    std::vector<BrokenClaim> brokenClaims_;
    bool pending_ = false;
    bool clearUnsettled_ = false;
    bool headsPending_ = false;
};

} // namespace pmhost
