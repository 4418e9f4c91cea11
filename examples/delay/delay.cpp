// Delay: an echo. The input goes out at once and again `timeMs` later, and each echo is fed
// back into the line at `feedback` times its level, so it repeats, fading. What it teaches:
// - memory sized from the sample rate: the delay line is allocated in open, where the rate is
//   known and allocating is allowed, for the longest time the pin allows; process only reads
//   and writes it;
// - times in milliseconds turned into whole samples, so an echo lands on an exact sample;
// - a new time without a jump: moving the read position at once would put a step in the echo,
//   so the echo crossfades from the old time's read position to the new one's over 10 ms, from
//   the sample of the change (a change that comes during a crossfade starts when it ends);
// - a tail after the input settles: the echoes go on for as long as they are audible, then the
//   output is declared settled and the processor may sleep.
//
// Threads: the host calls setHost and open on one thread, then process on its processing
// thread; onPinsChanged and the render run inside process and allocate nothing.

#include <algorithm>
#include <cmath>
#include <vector>

#include "mp_sdk_audio.h"

class Delay : public pmi::MpBase2 {
public:
    static constexpr float kMaxTimeMs = 2000.0f; // as Delay.xml's limit on timeMs

    Delay()
    {
        initializePin(audioIn);  // pin 0
        initializePin(timeMs);   // pin 1
        initializePin(feedback); // pin 2
        initializePin(echo);     // pin 3: the echoes' level in the output
        initializePin(audioOut); // pin 4
    }

    // The line holds the longest delay at this rate, plus one sample. Zeros: silence.
    int32_t open() override
    {
        MpBase2::open();
        sampleRate = getSampleRate();
        line.assign(static_cast<size_t>(std::ceil(kMaxTimeMs / 1000.0f * sampleRate)) + 1, 0.0f);
        writeIndex = 0;
        fadeSamples = std::max(1, static_cast<int32_t>(0.010f * sampleRate));
        selectRender(&Delay::render);
        return pmi::MP_OK;
    }

    void onPinsChanged() override
    {
        const auto size = static_cast<int32_t>(line.size());
        const int32_t wanted = std::clamp(static_cast<int32_t>(std::lround(timeMs.getValue() / 1000.0f * sampleRate)),
                                          1, std::max(1, size - 1));
        if (first) {
            delaySamples = wanted; // nothing heard yet: the first time applies at once
            first = false;
        } else if (fadeLeft > 0) {
            pendingDelay = wanted;
        } else if (wanted != delaySamples) {
            startFade(wanted);
        }
        gainBack = std::clamp(feedback.getValue(), 0.0f, 0.99f);
        // Echoes follow a settled input only if there is something to echo: a line that has
        // held sound, or a settled value that is not silence.
        if (audioIn.isStreaming())
            lineHoldsSound = true;
        else if (lineHoldsSound || audioIn.sampleAt() != 0.0f)
            tailLeft = std::max(1, tailSamples());
        const bool streaming = audioIn.isStreaming() || tailLeft > 0;
        if (streaming != audioOut.isStreaming())
            audioOut.setOutputStreaming(streaming);
    }

private:
    // Starts the crossfade from the time heard now to `samples`.
    void startFade(int32_t samples)
    {
        fadeFrom = delaySamples;
        delaySamples = samples;
        fadeLeft = fadeSamples;
        pendingDelay = 0;
    }

    // The line `delay` samples before write position `w`.
    float tap(int32_t w, int32_t delay) const
    {
        const auto size = static_cast<int32_t>(line.size());
        const int32_t r = w - delay;
        return line[static_cast<size_t>(r < 0 ? r + size : r)];
    }

    // How long echoes stay audible once the input settles: until they have fallen by 120 dB,
    // each repeat being `feedback` times the one before.
    int32_t tailSamples() const
    {
        int32_t repeats = 1;
        if (gainBack > 0.0f)
            repeats += static_cast<int32_t>(std::ceil(std::log(1e-6f) / std::log(gainBack)));
        return static_cast<int32_t>(std::min<int64_t>(int64_t{repeats} * delaySamples, int64_t{1} << 30));
    }

    // One span: out = in + echo * (what went into the line delaySamples ago); the line takes
    // in + feedback * that.
    void render(int32_t sampleFrames)
    {
        const float* in = audioIn.getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        const auto size = static_cast<int32_t>(line.size());
        const float wet = echo.getValue();
        int32_t w = writeIndex;
        int32_t i = 0;
        // During a crossfade: the old read position fades out as the new one fades in.
        for (; i < sampleFrames && fadeLeft > 0; ++i) {
            const float t = 1.0f - static_cast<float>(--fadeLeft) / static_cast<float>(fadeSamples);
            const float delayed = (1.0f - t) * tap(w, fadeFrom) + t * tap(w, delaySamples);
            out[i] = in[i] + wet * delayed;
            const float next = in[i] + gainBack * delayed;
            line[static_cast<size_t>(w)] = std::fabs(next) < 1e-12f ? 0.0f : next;
            if (++w == size)
                w = 0;
            if (fadeLeft == 0 && pendingDelay > 0 && pendingDelay != delaySamples)
                startFade(pendingDelay);
        }
        int32_t r = w - delaySamples;
        if (r < 0)
            r += size;
        for (; i < sampleFrames; ++i) {
            const float delayed = line[static_cast<size_t>(r)];
            out[i] = in[i] + wet * delayed;
            // An echo 240 dB down is silence: written as exactly 0, so fading echoes end in
            // true zeros instead of crawling on through denormal numbers.
            const float next = in[i] + gainBack * delayed;
            line[static_cast<size_t>(w)] = std::fabs(next) < 1e-12f ? 0.0f : next;
            if (++w == size)
                w = 0;
            if (++r == size)
                r = 0;
        }
        writeIndex = w;
        if (audioIn.isStreaming() || !audioOut.isStreaming())
            return;
        tailLeft = std::max(0, tailLeft - sampleFrames);
        if (tailLeft > 0 || sampleFrames == 0)
            return;
        // The echoes are 120 dB down: the line is put exactly at rest for the settled input
        // (which it repeats for ever: in / (1 - feedback)), so the value the host keeps while the
        // delay sleeps is exact. No allocation: the line is only written.
        const float x = in[sampleFrames - 1];
        const float rest = x / (1.0f - gainBack);
        std::fill(line.begin(), line.end(), rest);
        out[sampleFrames - 1] = x + wet * rest;
        lineHoldsSound = false;
        audioOut.setOutputStreaming(false, blockOffset + sampleFrames - 1);
    }

    pmi::AudioInPin audioIn;
    pmi::FloatInPin timeMs;
    pmi::FloatInPin feedback;
    pmi::FloatInPin echo;
    pmi::AudioOutPin audioOut;

    float sampleRate = 44100.0f;
    std::vector<float> line{0.0f}; // allocated in open
    int32_t writeIndex = 0;
    int32_t delaySamples = 1;  // the time heard (at the end of a crossfade, the new one)
    int32_t fadeFrom = 1;      // during a crossfade, the time fading out
    int32_t fadeSamples = 480; // 10 ms, set in open
    int32_t fadeLeft = 0;
    int32_t pendingDelay = 0;  // a time that came during a crossfade, or 0
    bool first = true;
    float gainBack = 0.0f;
    int32_t tailLeft = 0;
    bool lineHoldsSound = false;
};

namespace {
pmi::RegisterPlugin<Delay, pmi::IMpPlugin2> registerDelay(pmi::MP_KIND_PROCESSOR, MP_TEXT("Example Delay"));
}
