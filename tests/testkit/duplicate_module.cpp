// A module that registers two classes under one identifier and kind ("Duplicate", kind 0)
// beside a sound one ("Single"). A checking build stops while loading; an optimised one
// refuses the identifier whichever registration runs first.

#include "mp_sdk_common.h"
#include "test_module_iid.h"
#include "testkit_api.h"

using namespace pmi;

namespace {

template <int32_t Tag>
class Tagged : public IMpUnknown {
public:
    int32_t queryInterface(const MpGuid& iid, void** out) override
    {
        static const MpGuid identity = pmtest::iidFromBytes(testkit::kIdentityIid);
        if (iid == IID_IMpUnknown || iid == identity) {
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
    virtual int32_t classTag() { return Tag; }
    virtual int32_t hostCalls() { return 0; }
    virtual ~Tagged() = default;

private:
    int32_t count_ = 1;
};

RegisterPlugin<Tagged<testkit::kDuplicateFirst>, IMpUnknown> regFirst(MP_KIND_PROCESSOR, MP_TEXT("Duplicate"));
RegisterPlugin<Tagged<testkit::kDuplicateSecond>, IMpUnknown> regSecond(MP_KIND_PROCESSOR, MP_TEXT("Duplicate"));
RegisterPlugin<Tagged<testkit::kProcessorLike>, IMpUnknown> regSingle(MP_KIND_PROCESSOR, MP_TEXT("Single"));

} // namespace
