// A module of test classes for pin descriptions: a processor and a panel under one identifier,
// which create, and a class whose creator fails. Every object counts the module's live objects,
// so a test can tell that the host released what it created.

#include <stdexcept>

#include "describe_kit_api.h"
#include "mp_sdk_common.h"

using namespace pmi;

namespace {

int32_t liveObjects = 0;

const MpGuid& liveCountIid()
{
    static const MpGuid iid = [] {
        MpGuid g;
        std::memcpy(&g, describekit::kLiveCountIid, 16);
        return g;
    }();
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

class ToneProcessor : public Counted {};
class TonePanel : public Counted {};

class Broken : public Counted {
public:
    Broken() { throw std::runtime_error("creator fails"); }
};

RegisterPlugin<ToneProcessor, IMpUnknown> regToneProcessor(MP_KIND_PROCESSOR, MP_TEXT("Tone"));
RegisterPlugin<TonePanel, IMpUnknown> regTonePanel(MP_KIND_PANEL, MP_TEXT("Tone"));
RegisterPlugin<Broken, IMpUnknown> regBroken(MP_KIND_PROCESSOR, MP_TEXT("Broken"));

} // namespace
