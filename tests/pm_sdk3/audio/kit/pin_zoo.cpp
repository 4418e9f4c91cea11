// "Pin Zoo": a processor with a pin of every kind, logging everything the block loop does.
// Inputs are mirrored to outputs: bool and int values in onPinsChanged, audio in the render
// function, MIDI in onMidi; the audio output streams while the audio input does.

#include "probed_processor.h"

using namespace pmi;

namespace audiokit {
namespace {

class PinZoo : public ProbedProcessor {
public:
    PinZoo()
    {
        initializePin(boolIn);
        initializePin(boolOut);
        initializePin(intIn);
        initializePin(intOut);
        initializePin(audioIn);
        initializePin(audioOut);
        initializePin(midiIn);
        initializePin(midiOut);
        initializePin(midiHandled, &PinZoo::onHandledMidi);
        // A second pin under a taken index is ignored.
        initializePin(zoo::boolIn, duplicate);
        members = {&boolIn, &boolOut, &intIn, &intOut, &audioIn, &audioOut,
                   &midiIn, &midiOut, &midiHandled, &duplicate};
        mainRender = static_cast<RenderFunction>(&PinZoo::copyAudio);
        otherRender = static_cast<RenderFunction>(&PinZoo::otherAudio);
        selectRender(&PinZoo::copyAudio);
    }

    void onPinsChanged() override
    {
        int32_t updated = 0;
        updated |= boolIn.isUpdated() ? 1 << zoo::boolIn : 0;
        updated |= intIn.isUpdated() ? 1 << zoo::intIn : 0;
        updated |= audioIn.isUpdated() ? 1 << zoo::audioIn : 0;
        note(kPinsChanged, -1, 0, 0, updated);
        boolOut.assign(boolIn.getValue());
        intOut.assign(intIn.getValue());
        if (audioIn.isUpdated())
            audioOut.setOutputStreaming(audioIn.isStreaming());
    }

    void sendInitialOutputs() override
    {
        note(kInitialOutputs, -1, 0, 0);
        ProbedProcessor::sendInitialOutputs();
    }

    void onMidi(int32_t pin, const uint8_t* bytes, int32_t size) override
    {
        int32_t where = 0;
        if (const MpBlockEvent* e = deliveringEvent)
            where = bytes == e->inlineData ? 1 : (bytes == e->data ? 2 : 0);
        int32_t first = 0;
        std::memcpy(&first, bytes, static_cast<size_t>(std::clamp(size, 0, 4)));
        note(kMidi, pin, 0, 0, size, where, first);
        midiOut.send(bytes, size);
    }

    void onHandledMidi(const MpBlockEvent* e) { note(kHandler, e->pinIndex, e->kind, e->time); }

    // Render functions: run inside process, allocate nothing.
    void copyAudio(int32_t frames)
    {
        noteRender(frames, 1);
        const float* in = audioIn.getBuffer() + blockOffset;
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < frames; ++i)
            out[i] = in[i];
    }
    void otherAudio(int32_t frames)
    {
        noteRender(frames, 2);
        float* out = audioOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < frames; ++i)
            out[i] = -1.0f;
    }

private:
    Logged<MpControlPin<bool, MP_DIR_IN, MP_DT_BOOL>> boolIn;
    MpControlPin<bool, MP_DIR_OUT, MP_DT_BOOL> boolOut;
    Logged<MpControlPin<int32_t, MP_DIR_IN, MP_DT_INT32>> intIn;
    MpControlPin<int32_t, MP_DIR_OUT, MP_DT_INT32> intOut;
    Logged<AudioInPin> audioIn;
    AudioOutPin audioOut;
    Logged<MidiInPin> midiIn;
    MidiOutPin midiOut;
    Logged<MidiInPin> midiHandled;
    MpControlPin<bool, MP_DIR_IN, MP_DT_BOOL> duplicate; // not logged: tells it from boolIn
};

RegisterPlugin<PinZoo, IMpPlugin2> regPinZoo(MP_KIND_PROCESSOR, MP_TEXT("Pin Zoo"));

} // namespace
} // namespace audiokit
