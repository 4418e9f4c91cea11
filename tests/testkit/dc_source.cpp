// "DC Source": a constant output built in two variants (DC_SOURCE_LEVEL 0.25 and 0.5), so a test
// can rebuild the module "with a different constant" and hear the change. Every input counts in
// what it plays, so a take shows whether each value reached the processor:
//   out = enabled ? level * gain + offset / 16 + (code units of label) / 1000 : 0
// and the value it plays is also sent from the `played` output.

#include "mp_sdk_audio.h"

#ifndef DC_SOURCE_LEVEL
#error "build with DC_SOURCE_LEVEL defined"
#endif

class DcSource : public pmi::MpBase2 {
public:
    DcSource()
    {
        initializePin(audioOut);
        initializePin(gain);
        initializePin(enabled);
        initializePin(offset);
        initializePin(label);
        initializePin(played);
    }

    void onPinsChanged() override
    {
        value = enabled.getValue() ? DC_SOURCE_LEVEL * gain.getValue() + static_cast<float>(offset.getValue()) / 16.0f +
                                         static_cast<float>(label.getValue().size()) / 1000.0f
                                   : 0.0f;
        played.assign(value);
        audioOut.setOutputStreaming(true);
        selectRender(&DcSource::render);
    }

private:
    // Allocates nothing.
    void render(int32_t frames)
    {
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < frames; ++i)
            out[i] = value;
    }

    pmi::AudioOutPin audioOut;                                                    // 0
    pmi::MpControlPin<float, pmi::MP_DIR_IN, pmi::MP_DT_FLOAT32> gain;           // 1
    pmi::MpControlPin<bool, pmi::MP_DIR_IN, pmi::MP_DT_BOOL> enabled;            // 2
    pmi::MpControlPin<int32_t, pmi::MP_DIR_IN, pmi::MP_DT_INT32> offset;         // 3
    pmi::MpControlPin<pmi::WideString, pmi::MP_DIR_IN, pmi::MP_DT_TEXT> label;   // 4
    pmi::MpControlPin<float, pmi::MP_DIR_OUT, pmi::MP_DT_FLOAT32> played;        // 5
    float value = 0.0f;
};

namespace {
pmi::RegisterPlugin<DcSource, pmi::IMpPlugin2> registration(pmi::MP_KIND_PROCESSOR, MP_TEXT("DC Source"));
}
