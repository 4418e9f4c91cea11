/*
 * Holds exchanged text in a std::string: setText copies exactly size bytes, zero bytes included,
 * and queryInterface answers for IString and IMpUnknown.
 */
#include "mp_string.h"

namespace pmi_sdk {

int32_t MpString::queryInterface(const pmi::MpGuid& iid, void** returnInterface)
{
    if (iid == pmi::IID_IString || iid == pmi::IID_IMpUnknown) {
        *returnInterface = static_cast<pmi::IString*>(this);
        addRef();
        return pmi::MP_OK;
    }
    *returnInterface = nullptr;
    return pmi::MP_NOSUPPORT;
}

int32_t MpString::setText(const char* data, int32_t size)
{
    // A size of zero or below empties the text without reading data.
    if (size < 1)
        text_.clear();
    else
        text_.assign(data, static_cast<size_t>(size));
    return pmi::MP_OK;
}

} // namespace pmi_sdk
