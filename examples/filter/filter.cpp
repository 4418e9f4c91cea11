// Filter: a resonant two-pole filter, low-pass, high-pass or band-pass, with its cutoff in Hz
// and its resonance as the quality factor Q. What it teaches:
// - a filter that stays stable at every sample rate and cutoff: the state-variable form
//   below is computed with the bilinear transform's pre-warped frequency (tan), so it is
//   stable for any positive cutoff and Q, and its cutoff lands where it is asked for at any
//   rate; the cutoff is only kept below half the rate, where the tangent would blow up;
// - smoothing parameter changes: a new cutoff or Q is approached sample by sample over about
//   ten milliseconds (in octaves, as the ear hears a sweep), so a moved knob does not click;
//   a new mode crossfades from the old mode's output to the new one's over 10 ms, from the sample
//   of the change (the filter gives all three at once, so both are there to fade between);
// - streaming with a tail: when the input settles, the filter still rings for a while; the
//   output is declared settled only when that ringing has died away (120 dB down).
//
// Threads: the host calls setHost and open on one thread, then process on its processing
// thread; onPinsChanged and the render run inside process and allocate nothing.

#include <algorithm>
#include <cmath>

#include "mp_sdk_audio.h"

class Filter : public pmi::MpBase2 {
public:
    Filter()
    {
        initializePin(audioIn);   // pin 0
        initializePin(mode);      // pin 1: 0 low-pass, 1 high-pass, 2 band-pass
        initializePin(cutoff);    // pin 2: Hz
        initializePin(resonance); // pin 3: Q
        initializePin(audioOut);  // pin 4
    }

    int32_t open() override
    {
        MpBase2::open();
        sampleRate = getSampleRate();
        // One-pole smoothing with a 10 ms time constant.
        smoothing = 1.0f - std::exp(-1.0f / (0.010f * sampleRate));
        fadeSamples = std::max(1, static_cast<int32_t>(0.010f * sampleRate));
        selectRender(&Filter::render);
        return pmi::MP_OK;
    }

    void onPinsChanged() override
    {
        targetOctaves = std::log2(std::clamp(cutoff.getValue(), 1.0f, 0.49f * sampleRate));
        targetQ = std::clamp(resonance.getValue(), 0.1f, 100.0f);
        const int32_t shape = std::clamp(mode.getValue(), 0, 2);
        const float* w = kModeWeights[shape];
        if (first) {
            // The first values apply at once: nothing to glide from.
            octaves = targetOctaves;
            q = targetQ;
            std::copy(w, w + 3, weights);
            first = false;
            updateCoefficients();
        } else if (shape != targetShape) {
            // From the mix heard now (which may be part-way through another fade) to the new
            // mode's output, in a straight line.
            fadeLeft = fadeSamples;
            for (int j = 0; j < 3; ++j)
                weightStep[j] = (w[j] - weights[j]) / static_cast<float>(fadeSamples);
        }
        targetShape = shape;
        // With a settled input, after the input settles or a parameter moves, the filter
        // still rings: the output keeps streaming until that has died away.
        if (!audioIn.isStreaming() && (ic1 != 0.0f || ic2 != 0.0f || audioIn.sampleAt() != 0.0f))
            tailLeft = ringSamples();
        updateStreaming();
    }

private:
    // How long the filter rings after its input settles: its poles decay as exp(-pi f t / Q),
    // so 120 dB (a factor of 10^6, ln = 13.8) takes 13.8 Q / (pi f) seconds.
    int32_t ringSamples() const
    {
        const float f = std::exp2(targetOctaves);
        return 64 + static_cast<int32_t>(std::min(13.8f * targetQ / (3.14159265f * f), 60.0f) * sampleRate);
    }

    bool smoothingNow() const { return octaves != targetOctaves || q != targetQ || fadeLeft > 0; }

    void updateStreaming()
    {
        const bool streaming = audioIn.isStreaming() || smoothingNow() || tailLeft > 0;
        if (streaming != audioOut.isStreaming())
            audioOut.setOutputStreaming(streaming);
    }

    // The state-variable filter's coefficients for the current cutoff and Q.
    void updateCoefficients()
    {
        const float g = std::tan(3.14159265f * std::exp2(octaves) / sampleRate);
        k = 1.0f / q;
        a1 = 1.0f / (1.0f + g * (g + k));
        a2 = g * a1;
        a3 = g * a2;
    }

    // The filter's coefficients and its two integrators, copied into locals by a loop so the
    // compiler keeps them in registers rather than storing them after every output sample.
    struct Kernel {
        float a1, a2, a3, k;
        float s1, s2;

        // One sample through the filter: the low-, band- and high-pass outputs come out at once
        // and leave weighted by `w` (one 1 and two 0s, but for a mode change's crossfade).
        float tick(float x, const float w[3])
        {
            const float v3 = x - s2;
            const float v1 = a1 * s1 + a2 * v3;
            const float v2 = s2 + a2 * s1 + a3 * v3;
            s1 = 2.0f * v1 - s1;
            s2 = 2.0f * v2 - s2;
            const float band = k * v1; // 0 dB at the centre
            return w[0] * v2 + w[1] * band + w[2] * (x - band - v2);
        }
    };

    Kernel kernel() const { return {a1, a2, a3, k, ic1, ic2}; }

    void render(int32_t sampleFrames)
    {
        const float* in = audioIn.getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        int32_t i = 0;
        // While a parameter glides or the mode fades, new coefficients or weights every sample.
        for (; i < sampleFrames && smoothingNow(); ++i) {
            if (octaves != targetOctaves || q != targetQ) {
                octaves += (targetOctaves - octaves) * smoothing;
                q += (targetQ - q) * smoothing;
                if (std::fabs(targetOctaves - octaves) < 1e-4f && std::fabs(targetQ - q) < 1e-4f * targetQ) {
                    octaves = targetOctaves;
                    q = targetQ;
                }
                updateCoefficients();
            }
            if (fadeLeft > 0) {
                if (--fadeLeft == 0)
                    std::copy(kModeWeights[targetShape], kModeWeights[targetShape] + 3, weights);
                else
                    for (int j = 0; j < 3; ++j)
                        weights[j] += weightStep[j];
            }
            Kernel f = kernel();
            out[i] = f.tick(in[i], weights);
            ic1 = f.s1;
            ic2 = f.s2;
        }
        // Then the plain loop, the same kernel with settled coefficients.
        Kernel f = kernel();
        const float w[3] = {weights[0], weights[1], weights[2]};
        for (; i < sampleFrames; ++i)
            out[i] = f.tick(in[i], w);
        ic1 = f.s1;
        ic2 = f.s2;
        // A state 240 dB down is silence: set it to exactly 0, so that the ringing after a
        // sound ends in true zeros instead of crawling on through denormal numbers (which are
        // slow on many processors, and never quite reach 0).
        if (std::fabs(ic1) < 1e-12f && std::fabs(ic2) < 1e-12f)
            ic1 = ic2 = 0.0f;
        if (!audioIn.isStreaming())
            tailLeft = std::max(0, tailLeft - sampleFrames);
        if (!audioOut.isStreaming() || audioIn.isStreaming())
            return;
        if (smoothingNow() || tailLeft > 0 || sampleFrames == 0)
            return;
        // The ringing is 120 dB down: the filter is put exactly at rest for its settled input,
        // where the low-pass passes the input and the others give 0, so the value the host keeps
        // while the filter sleeps is exact.
        const float x = in[sampleFrames - 1];
        ic1 = 0.0f;
        ic2 = x;
        out[sampleFrames - 1] = weights[0] * x;
        audioOut.setOutputStreaming(false, blockOffset + sampleFrames - 1);
    }

    // The outputs' weights for each mode: low-pass, band-pass, high-pass.
    static constexpr float kModeWeights[3][3] = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}};

    pmi::AudioInPin audioIn;
    pmi::IntInPin mode;
    pmi::FloatInPin cutoff;
    pmi::FloatInPin resonance;
    pmi::AudioOutPin audioOut;

    float sampleRate = 44100.0f;
    float smoothing = 0.002f;
    bool first = true;
    int32_t targetShape = 0;            // the mode, 0 low-pass, 1 high-pass, 2 band-pass
    float weights[3] = {1, 0, 0};       // the low, band and high outputs' weights now
    float weightStep[3] = {};
    int32_t fadeSamples = 480;          // a mode change's crossfade: 10 ms, set in open
    int32_t fadeLeft = 0;
    float targetOctaves = 10.0f, octaves = 10.0f; // log2 of the cutoff in Hz
    float targetQ = 0.7071f, q = 0.7071f;
    float k = 1.4142f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;
    float ic1 = 0.0f, ic2 = 0.0f; // the two integrators' state
    int32_t tailLeft = 0;
};

namespace {
pmi::RegisterPlugin<Filter, pmi::IMpPlugin2> registerFilter(pmi::MP_KIND_PROCESSOR, MP_TEXT("Example Filter"));
}
