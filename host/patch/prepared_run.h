#pragma once
// A patch made ready for one run: its timed messages and panel actions turned from the patch's
// own units (seconds, or samples at the patch's rate) into samples at the rate the run goes at,
// in one step and one rounding, for offline and live runs alike. The patch itself is not
// changed; the run reads both.
//
// Plain data, built on the thread that starts the run. It points into the patch, which must
// outlive it.

#include <cstdint>
#include <vector>

#include "patch/patch.h"

namespace pmhost {

struct PreparedRun {
    const Patch* patch = nullptr;
    int32_t sampleRate = 48000;
    int32_t blockSize = 64;

    struct Message {
        int64_t sample = 0;
        const TimedMessage* message = nullptr;
    };
    struct Action {
        int64_t sample = 0;
        const PanelAction* action = nullptr;
    };
    std::vector<Message> messages;  // by sample; ties in the patch's order
    std::vector<Action> actions;    // by sample; ties in the patch's order
};

// The run of `patch` at `sampleRate` Hz in blocks of at most `blockSize` samples.
PreparedRun prepareRun(const Patch& patch, int32_t sampleRate, int32_t blockSize);

} // namespace pmhost
