// A module of test classes for pin descriptions: a processor and a panel under one identifier,
// which create, a class whose creator fails, and a processor class that is no processor. Every
// object counts the module's live objects, so a test can tell that the host released what it
// created.

#include <stdexcept>

#include "describe_kit_api.h"
#include "test_module_iid.h"
#include "mp_sdk_audio.h"
#include "mp_sdk_common.h"

using namespace pmi;

namespace {

int32_t liveObjects = 0;

const MpGuid& liveCountIid()
{
    static const MpGuid iid = pmtest::iidFromBytes(describekit::kLiveCountIid);
    return iid;
}

class Counted : public IMpUnknown {
public:
    Counted() { ++liveObjects; }

    int32_t queryInterface(const MpGuid& iid, void** out) override
    {
        if (iid == IID_IMpUnknown || iid == liveCountIid()) {
            *out = static_cast<IMpUnknown*>(this);
            addRef();
            return MP_OK;
        }
        *out = nullptr;
        return MP_NOSUPPORT;
    }
    int32_t addRef() override { return ++count_; }
    int32_t release() override
    {
        if (--count_ == 0) {
            delete this;
            return 0;
        }
        return count_;
    }
    virtual int32_t liveCount() { return liveObjects; }
    // After the slots the tests call, so those keep their places.
    virtual ~Counted() { --liveObjects; }

private:
    int32_t count_ = 1;
};

// The live count as a second interface of a processor.
class LiveCount : public IMpUnknown {
public:
    virtual int32_t liveCount() = 0;
};

// The pins of DescribeKit.xml's "Tone" processor, in its order. Renders nothing.
class ToneProcessor : public MpBase2, public LiveCount {
public:
    ToneProcessor()
    {
        ++liveObjects;
        initializePin(notesIn);
        initializePin(signalIn);
        initializePin(signal);
        initializePin(gate);
        initializePin(steps);
        initializePin(level);
        initializePin(label);
        initializePin(busy);
    }
    ~ToneProcessor() override { --liveObjects; }

    int32_t queryInterface(const MpGuid& iid, void** out) override
    {
        if (iid == liveCountIid()) {
            *out = static_cast<LiveCount*>(this);
            addRef();
            return MP_OK;
        }
        return MpBase2::queryInterface(iid, out);
    }
    int32_t addRef() override { return MpBase2::addRef(); }
    int32_t release() override { return MpBase2::release(); }
    int32_t liveCount() override { return liveObjects; }

private:
    MidiInPin notesIn;
    AudioInPin signalIn;
    AudioOutPin signal;
    MpControlPin<bool, MP_DIR_IN, MP_DT_BOOL> gate;
    MpControlPin<int32_t, MP_DIR_IN, MP_DT_INT32> steps;
    MpControlPin<float, MP_DIR_IN, MP_DT_FLOAT32> level;
    MpControlPin<WideString, MP_DIR_IN, MP_DT_TEXT> label;
    MpControlPin<bool, MP_DIR_OUT, MP_DT_BOOL> busy;
};

class TonePanel : public Counted {};

// Registered as a processor, but answers no processor interface.
class Plain : public Counted {};

class Broken : public Counted {
public:
    Broken() { throw std::runtime_error("creator fails"); }
};

RegisterPlugin<ToneProcessor, IMpPlugin2> regToneProcessor(MP_KIND_PROCESSOR, MP_TEXT("Tone"));
RegisterPlugin<TonePanel, IMpUnknown> regTonePanel(MP_KIND_PANEL, MP_TEXT("Tone"));
RegisterPlugin<Broken, IMpUnknown> regBroken(MP_KIND_PROCESSOR, MP_TEXT("Broken"));
RegisterPlugin<Plain, IMpUnknown> regPlain(MP_KIND_PROCESSOR, MP_TEXT("Plain"));

} // namespace
