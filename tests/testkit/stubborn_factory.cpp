// A module whose entry point hands out an object that is not a factory.
#include "mp_api.h"

namespace {

class NotAFactory : public pmi::IMpUnknown {
public:
    int32_t queryInterface(const pmi::MpGuid& iid, void** out) override
    {
        *out = iid == pmi::IID_IMpUnknown ? this : nullptr;
        return *out ? pmi::MP_OK : pmi::MP_NOSUPPORT;
    }
    int32_t addRef() override { return 1; }
    int32_t release() override { return 1; }
};

NotAFactory instance;

} // namespace

MP_EXPORT int32_t MP_GetFactory(void** returnInterface)
{
    *returnInterface = &instance;
    return 0;
}
