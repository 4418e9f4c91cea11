// Framework behaviour that the host cannot reach: the third setHost entry
// (IoldSchoolInitialisation, never answered by queryInterface), render functions and pin
// handlers that are members of another base of the module's class, and the sample rate and
// largest block size read from answers our host never gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "mp_sdk_audio.h"

using namespace pmi;

namespace {

// The host's audio services in the framework's own view; counts references.
class FakeHost : public IMpHostAudio {
public:
    int32_t queryInterface(const MpGuid& iid, void** out) override
    {
        if (iid == IID_IMpUnknown || iid == IID_IMpHostAudio) {
            *out = this;
            addRef();
            return MP_OK;
        }
        *out = nullptr;
        return MP_NOSUPPORT;
    }
    int32_t addRef() override { return ++references; }
    int32_t release() override { return --references; }
    int32_t setPinValue(int32_t offset, int32_t pin, int32_t size, const void*) override
    {
        values.push_back({offset, pin, size});
        return MP_OK;
    }
    int32_t setPinStreaming(int32_t, int32_t, bool) override { return MP_OK; }
    int32_t requestSleep() override { return MP_OK; }
    int32_t reservedSlot6() override { return MP_FAIL; }
    int32_t getSleepCountdown(int32_t* samples) override
    {
        *samples = 0;
        return MP_OK;
    }
    int32_t reservedSlot8() override { return MP_FAIL; }
    int32_t reservedSlot9() override { return MP_FAIL; }
    int32_t reservedSlot10() override { return MP_FAIL; }
    int32_t reservedSlot11() override { return MP_FAIL; }
    int32_t reservedSlot12() override { return MP_FAIL; }
    int32_t reservedSlot13() override { return MP_FAIL; }
    int32_t reservedSlot14() override { return MP_FAIL; }
    int32_t reservedSlot15() override { return MP_FAIL; }
    int32_t reservedSlot16() override { return MP_FAIL; }
    // The answers it gives by name (unknown names: empty text).
    int32_t lookupNameWide(const WideChar* name, int32_t capacity, WideChar* buffer) override
    {
        const auto it = answers.find(name);
        const WideString answer = it == answers.end() ? WideString() : it->second;
        const size_t n = std::min(answer.size(), static_cast<size_t>(capacity) - 1);
        std::copy_n(answer.data(), n, buffer);
        buffer[n] = 0;
        return it == answers.end() ? MP_FAIL : MP_OK;
    }

    std::map<WideString, WideString> answers;

    struct Value {
        int32_t offset, pin, size;
    };
    std::vector<Value> values;
    int32_t references = 0;
};

// A module helper class that is not the first base: its member functions reach the framework
// through a pointer adjustment.
struct Meter {
    int32_t rendered = 0;
    int32_t handled = 0;
    void render(int32_t frames) { rendered += frames; }
    void handle(const MpBlockEvent*) { ++handled; }
};

class MeteredProcessor : public MpBase2, public Meter {
public:
    MeteredProcessor()
    {
        initializePin(gate, static_cast<void (MeteredProcessor::*)(const MpBlockEvent*)>(&Meter::handle));
        initializePin(output);
    }
    void useMeter() { selectRender(static_cast<void (MeteredProcessor::*)(int32_t)>(&Meter::render)); }
    void run(int32_t frames, const MpBlockEvent* events) { process(frames, events); }
    bool hasHost() const { return static_cast<bool>(getHost()); }

    MpControlPin<bool, MP_DIR_IN, MP_DT_BOOL> gate;
    MpControlPin<bool, MP_DIR_OUT, MP_DT_BOOL> output;
};

TEST(FrameworkUnit, EverySetHostEntryBehavesAlike)
{
    FakeHost host;
    {
        auto* processor = new MeteredProcessor();
        IoldSchoolInitialisation* oldSchool = processor;
        EXPECT_EQ(oldSchool->setHost(&host), MP_OK);
        EXPECT_TRUE(processor->hasHost());
        EXPECT_EQ(host.references, 1); // IMpHostAudio; this host has no extra interface
        IMpLegacyInitialization* legacy = processor;
        EXPECT_EQ(legacy->setHost(&host), MP_OK);
        EXPECT_EQ(host.references, 1);
        static_cast<IMpPlugin2*>(processor)->release();
    }
    EXPECT_EQ(host.references, 0);
}

TEST(FrameworkUnit, RenderFunctionsAndHandlersOfAnotherBaseReachTheirObject)
{
    FakeHost host;
    auto* processor = new MeteredProcessor();
    processor->setHost(&host);

    // Never sleep: the watch hands over to the selected function at its first call.
    processor->setSleepMode(false);
    processor->useMeter();
    MpBlockEvent gate{};
    gate.time = 6;
    gate.kind = MP_EVENT_PIN_VALUE;
    gate.pinIndex = 0;
    gate.size = 1;
    gate.inlineData[0] = 1;
    processor->run(16, &gate);
    EXPECT_EQ(processor->rendered, 16); // 6 before the event, 10 after
    EXPECT_EQ(processor->handled, 1);
    EXPECT_TRUE(processor->gate.getValue());

    // An output assigned outside a run is timed at the current offset (0 between blocks).
    processor->output.assign(true);
    processor->output.assign(true);
    ASSERT_EQ(host.values.size(), 1u);
    EXPECT_EQ(host.values[0].pin, 1);
    EXPECT_EQ(host.values[0].size, 1);
    static_cast<IMpPlugin2*>(processor)->release();
    EXPECT_EQ(host.references, 0);
}

// Whatever the host answers, a processor reads a usable rate and block size: a positive decimal
// number is taken, anything else (no answer, text, zero, negative, not finite, a fraction of a
// block) gives the fallbacks.
TEST(FrameworkUnit, TheRateAndBlockSizeFallBackUnlessTheHostAnswersAPositiveNumber)
{
    struct Case {
        const WideChar* rate;
        const WideChar* block;
        float expectedRate;
        int32_t expectedBlock;
    };
    const Case cases[] = {
        {nullptr, nullptr, 44100.0f, 4096},
        {MP_TEXT("48000"), MP_TEXT("64"), 48000.0f, 64},
        {MP_TEXT("22050.5"), MP_TEXT("1"), 22050.5f, 1},
        {MP_TEXT(""), MP_TEXT(""), 44100.0f, 4096},
        {MP_TEXT("fast"), MP_TEXT("big"), 44100.0f, 4096},
        {MP_TEXT("0"), MP_TEXT("0"), 44100.0f, 4096},
        {MP_TEXT("-48000"), MP_TEXT("-64"), 44100.0f, 4096},
        {MP_TEXT("nan"), MP_TEXT("64.5"), 44100.0f, 4096},
        {MP_TEXT("inf"), MP_TEXT("99999999999"), 44100.0f, 4096},
        {MP_TEXT("48000 Hz"), MP_TEXT(" 64"), 44100.0f, 4096},
    };
    for (const Case& c : cases) {
        FakeHost host;
        if (c.rate)
            host.answers[MP_TEXT("SampleRate")] = c.rate;
        if (c.block)
            host.answers[MP_TEXT("MaxBlockSize")] = c.block;
        auto* processor = new MeteredProcessor();
        processor->setHost(&host);
        EXPECT_EQ(static_cast<IMpPlugin2*>(processor)->open(), MP_OK);
        EXPECT_EQ(processor->getSampleRate(), c.expectedRate) << (c.rate ? pmi_sdk::wideToUtf8(c.rate) : "none");
        EXPECT_EQ(processor->getMaxBlockSize(), c.expectedBlock) << (c.block ? pmi_sdk::wideToUtf8(c.block) : "none");
        static_cast<IMpPlugin2*>(processor)->release();
        EXPECT_EQ(host.references, 0);
    }
}

// Read in the constructor, the rate is the fallback whatever the host runs at: a checking build
// stops there, an optimised one answers 44100.
TEST(FrameworkUnit, RateReadBeforeTheHostGaveIt)
{
    auto* processor = new MeteredProcessor();
#if defined(NDEBUG)
    EXPECT_EQ(processor->getSampleRate(), 44100.0f);
#else
    EXPECT_DEATH(processor->getSampleRate(), "getSampleRate\\(\\) read before the host gave it");
#endif
    static_cast<IMpPlugin2*>(processor)->release();
}

// A host may learn its rate only between setHost and open: open reads it again.
TEST(FrameworkUnit, OpenReadsTheRateAgain)
{
    FakeHost host;
    host.answers[MP_TEXT("SampleRate")] = MP_TEXT("44100");
    auto* processor = new MeteredProcessor();
    processor->setHost(&host);
    host.answers[MP_TEXT("SampleRate")] = MP_TEXT("96000");
    static_cast<IMpPlugin2*>(processor)->open();
    EXPECT_EQ(processor->getSampleRate(), 96000.0f);
    static_cast<IMpPlugin2*>(processor)->release();
}

} // namespace
