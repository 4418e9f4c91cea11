// Stereo Delay: a mono input placed in the stereo field, with echoes that bounce between the
// speakers. What it teaches:
// - two audio outputs, left and right, written span by span like one;
// - a constant-power pan law: at `pan` p (-1 left, 0 centre, 1 right) the left gain is cos a and
//   the right sin a, with a = (p + 1) pi / 4, so left^2 + right^2 = 1 and a sound keeps its
//   loudness as it moves (at the centre each side is -3 dB, not -6 dB);
// - a ping-pong echo: the first echo comes from the left `timeMs` after the sound, the next from
//   the right, and so on, each `feedback` times the one before;
// - changes without a step: a new pan glides over 10 ms, and a new time crossfades from the old
//   read position to the new one over 10 ms (a change during a crossfade starts when it ends).
//
// Threads: the host calls setHost and open on one thread, then process on its processing
// thread; onPinsChanged and the render run inside process and allocate nothing.

#include <algorithm>
#include <cmath>
#include <vector>

#include "mp_sdk_audio.h"

class StereoDelay : public pmi::MpBase2 {
public:
    static constexpr float kMaxTimeMs = 2000.0f; // as StereoDelay.xml's limit on timeMs

    StereoDelay()
    {
        initializePin(audioIn);  // pin 0
        initializePin(pan);      // pin 1
        initializePin(timeMs);   // pin 2
        initializePin(feedback); // pin 3
        initializePin(echo);     // pin 4
        initializePin(left);     // pin 5
        initializePin(right);    // pin 6
    }

    int32_t open() override
    {
        MpBase2::open();
        sampleRate = getSampleRate();
        const auto size = static_cast<size_t>(std::ceil(kMaxTimeMs / 1000.0f * sampleRate)) + 1;
        lines[0].assign(size, 0.0f);
        lines[1].assign(size, 0.0f);
        glideSamples = std::max(1, static_cast<int32_t>(0.010f * sampleRate));
        selectRender(&StereoDelay::render);
        return pmi::MP_OK;
    }

    void onPinsChanged() override
    {
        const auto size = static_cast<int32_t>(lines[0].size());
        const int32_t wanted = std::clamp(static_cast<int32_t>(std::lround(timeMs.getValue() / 1000.0f * sampleRate)),
                                          1, std::max(1, size - 1));
        const float a = (std::clamp(pan.getValue(), -1.0f, 1.0f) + 1.0f) * 0.78539816f; // pi / 4
        const float targetL = std::cos(a), targetR = std::sin(a);
        if (first) {
            delaySamples = wanted;
            gainL = targetL, gainR = targetR;
            first = false;
        } else {
            if (fadeLeft > 0)
                pendingDelay = wanted;
            else if (wanted != delaySamples)
                startFade(wanted);
            if (targetL != panTargetL || targetR != panTargetR) {
                panLeft = glideSamples;
                stepL = (targetL - gainL) / static_cast<float>(glideSamples);
                stepR = (targetR - gainR) / static_cast<float>(glideSamples);
            }
        }
        panTargetL = targetL, panTargetR = targetR;
        gainBack = std::clamp(feedback.getValue(), 0.0f, 0.99f);
        if (audioIn.isStreaming())
            lineHoldsSound = true;
        else if (lineHoldsSound || audioIn.sampleAt() != 0.0f)
            tailLeft = std::max(1, tailSamples());
        const bool streaming = audioIn.isStreaming() || tailLeft > 0;
        for (pmi::AudioOutPin* out : {&left, &right})
            if (streaming != out->isStreaming())
                out->setOutputStreaming(streaming);
    }

private:
    void startFade(int32_t samples)
    {
        fadeFrom = delaySamples;
        delaySamples = samples;
        fadeLeft = glideSamples;
        pendingDelay = 0;
    }

    // Until the echoes have fallen by 120 dB, each repeat `feedback` times the one before.
    int32_t tailSamples() const
    {
        int32_t repeats = 1;
        if (gainBack > 0.0f)
            repeats += static_cast<int32_t>(std::ceil(std::log(1e-6f) / std::log(gainBack)));
        return static_cast<int32_t>(std::min<int64_t>(int64_t{repeats + 1} * delaySamples, int64_t{1} << 30));
    }

    float tap(int side, int32_t w, int32_t delay) const
    {
        const auto size = static_cast<int32_t>(lines[side].size());
        const int32_t r = w - delay;
        return lines[side][static_cast<size_t>(r < 0 ? r + size : r)];
    }

    static float quiet(float x) { return std::fabs(x) < 1e-12f ? 0.0f : x; } // no denormals

    // One span: the dry sound panned, plus each line's echo on its own side. The left line takes
    // the input and the right line's echo; the right line takes the left line's echo.
    void render(int32_t sampleFrames)
    {
        const float* in = audioIn.getBuffer() + blockOffset;
        float* outL = left.getBuffer() + blockOffset;
        float* outR = right.getBuffer() + blockOffset;
        const auto size = static_cast<int32_t>(lines[0].size());
        const float wet = echo.getValue();
        int32_t w = writeIndex;
        for (int32_t i = 0; i < sampleFrames; ++i) {
            if (panLeft > 0) {
                if (--panLeft == 0)
                    gainL = panTargetL, gainR = panTargetR;
                else
                    gainL += stepL, gainR += stepR;
            }
            float dl = tap(0, w, delaySamples), dr = tap(1, w, delaySamples);
            if (fadeLeft > 0) {
                const float t = 1.0f - static_cast<float>(--fadeLeft) / static_cast<float>(glideSamples);
                dl = (1.0f - t) * tap(0, w, fadeFrom) + t * dl;
                dr = (1.0f - t) * tap(1, w, fadeFrom) + t * dr;
                if (fadeLeft == 0 && pendingDelay > 0 && pendingDelay != delaySamples)
                    startFade(pendingDelay);
            }
            outL[i] = gainL * in[i] + wet * dl;
            outR[i] = gainR * in[i] + wet * dr;
            lines[0][static_cast<size_t>(w)] = quiet(in[i] + gainBack * dr);
            lines[1][static_cast<size_t>(w)] = quiet(gainBack * dl);
            if (++w == size)
                w = 0;
        }
        writeIndex = w;
        if (audioIn.isStreaming() || !left.isStreaming())
            return;
        tailLeft = std::max(0, tailLeft - sampleFrames);
        if (tailLeft > 0 || panLeft > 0 || fadeLeft > 0 || sampleFrames == 0)
            return;
        // The echoes are 120 dB down: both lines are put exactly at rest for the settled input,
        // so the values the host keeps while the delay sleeps are exact.
        const float x = in[sampleFrames - 1];
        const float restL = x / (1.0f - gainBack * gainBack), restR = gainBack * restL;
        std::fill(lines[0].begin(), lines[0].end(), restL);
        std::fill(lines[1].begin(), lines[1].end(), restR);
        outL[sampleFrames - 1] = gainL * x + wet * restL;
        outR[sampleFrames - 1] = gainR * x + wet * restR;
        lineHoldsSound = false;
        left.setOutputStreaming(false, blockOffset + sampleFrames - 1);
        right.setOutputStreaming(false, blockOffset + sampleFrames - 1);
    }

    pmi::AudioInPin audioIn;
    pmi::FloatInPin pan;
    pmi::FloatInPin timeMs;
    pmi::FloatInPin feedback;
    pmi::FloatInPin echo;
    pmi::AudioOutPin left;
    pmi::AudioOutPin right;

    float sampleRate = 44100.0f;
    std::vector<float> lines[2] = {std::vector<float>(1), std::vector<float>(1)}; // allocated in open
    int32_t writeIndex = 0;
    int32_t delaySamples = 1, fadeFrom = 1, fadeLeft = 0, pendingDelay = 0;
    int32_t glideSamples = 480; // pan glide and time crossfade: 10 ms, set in open
    float gainL = 0.70710678f, gainR = 0.70710678f, panTargetL = 0.70710678f, panTargetR = 0.70710678f;
    float stepL = 0.0f, stepR = 0.0f;
    int32_t panLeft = 0;
    float gainBack = 0.0f;
    int32_t tailLeft = 0;
    bool lineHoldsSound = false;
    bool first = true;
};

namespace {
pmi::RegisterPlugin<StereoDelay, pmi::IMpPlugin2> registerStereoDelay(pmi::MP_KIND_PROCESSOR,
                                                                      MP_TEXT("Example Stereo Delay"));
}
