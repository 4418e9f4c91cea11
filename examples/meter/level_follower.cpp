// The Meter module's processor: follows the peak level of its audio input and sends it to the
// meter panel as a float value, a bounded number of times a second. What it teaches:
// - a processor that feeds a panel: `level` is an output the description links to the
//   panel's `level` pin, so a patch needs no connection for it;
// - keeping values off the busy path: a value per sample would flood the host's queue to the
//   panel, so the level is sent at most `updatesPerSecond` times a second, and only when it
//   changed;
// - times in the sample rate's terms: the release time and the update interval become sample
//   counts in open and whenever their pins change;
// - a settled input has a known level: it is sent at once and the processor may sleep.
//
// Threads: the host calls setHost and open on one thread, then process on its processing
// thread; onPinsChanged and follow run inside process and allocate nothing.

#include <algorithm>
#include <cmath>

#include "mp_sdk_audio.h"

class LevelFollower : public pmi::MpBase2 {
public:
    LevelFollower()
    {
        initializePin(audioIn);          // pin 0
        initializePin(releaseMs);        // pin 1
        initializePin(updatesPerSecond); // pin 2
        initializePin(level);            // pin 3
    }

    // The sample rate is known from open on.
    int32_t open() override
    {
        MpBase2::open();
        updateTimes();
        return pmi::MP_OK;
    }

    void onPinsChanged() override
    {
        updateTimes();
        if (audioIn.isUpdated() && !audioIn.isStreaming()) {
            // A settled input holds one value from here on: its level is that value's size.
            peak = std::fabs(audioIn.sampleAt());
            level.assign(peak);
        }
        selectRender(&LevelFollower::follow);
    }

private:
    // The release as a factor per sample (the peak falls by 60 dB in releaseMs), and the
    // interval between two values sent, in samples. The factor is 1 - ln(1000) / n, which
    // raised to the n-th power is 1/1000 to within a hundredth of a dB for any n from 100 on:
    // plain arithmetic rather than pow, so that every platform computes the very same bits
    // and sends the panel the very same values.
    void updateTimes()
    {
        const float rate = getSampleRate();
        const float releaseSamples = std::max(100.0f, releaseMs.getValue() * 0.001f * rate);
        releaseFactor = 1.0f - 6.9077553f / releaseSamples;
        interval = std::max(1, static_cast<int32_t>(rate / std::clamp(updatesPerSecond.getValue(), 1.0f, 1000.0f)));
    }

    // One span: the peak rises at once to a louder sample and falls by the release factor;
    // every `interval` samples the current peak is sent, timed at its own sample.
    void follow(int32_t sampleFrames)
    {
        const float* in = audioIn.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleFrames; ++i) {
            peak = std::max(std::fabs(in[i]), peak * releaseFactor);
            if (sinceSent >= interval) {
                sinceSent = 0;
                level.assign(peak, blockOffset + i); // sends only a change
            }
            ++sinceSent;
        }
    }

    pmi::AudioInPin audioIn;
    pmi::FloatInPin releaseMs;
    pmi::FloatInPin updatesPerSecond;
    pmi::FloatOutPin level; // linear peak level, 1 = full scale

    float peak = 0.0f;
    float releaseFactor = 0.999f;
    int32_t interval = 1;
    int32_t sinceSent = 0;
};

namespace {
pmi::RegisterPlugin<LevelFollower, pmi::IMpPlugin2> registerFollower(pmi::MP_KIND_PROCESSOR, MP_TEXT("Example Meter"));
}
