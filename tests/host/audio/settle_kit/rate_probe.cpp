// "RateProbe": writes what it read in open, the sample rate to its first output and the
// largest block size to its second, in every sample. Its outputs stream, so it never sleeps.

#include <algorithm>

#include "mp_sdk_audio.h"

using namespace pmi;

namespace {

class RateProbe : public MpBase2 {
public:
    RateProbe()
    {
        initializePin(rate);
        initializePin(block);
    }

    int32_t open() override
    {
        MpBase2::open();
        openedRate = getSampleRate();
        openedBlock = static_cast<float>(getMaxBlockSize());
        selectRender(&RateProbe::render);
        return MP_OK;
    }

    void render(int32_t frames)
    {
        std::fill_n(rate.getBuffer() + blockOffset, frames, openedRate);
        std::fill_n(block.getBuffer() + blockOffset, frames, openedBlock);
    }

private:
    AudioOutPin rate;
    AudioOutPin block;
    float openedRate = 0;
    float openedBlock = 0;
};

RegisterPlugin<RateProbe, IMpPlugin2> registered(MP_KIND_PROCESSOR, MP_TEXT("RateProbe"));

} // namespace
