#include "mp_audio_host.h"

#include <algorithm>

#include "mp_string.h"

namespace pmi {

namespace {

// Asks the host object for its name services; the caller owns the reference returned.
pmi_sdk::OwningRef<IMpHostLookup> queryLookup(IMpHostAudio* host)
{
    pmi_sdk::OwningRef<IMpHostLookup> lookup;
    void* p = nullptr;
    if (host && host->queryInterface(IID_IMpHostLookup, &p) == MP_OK)
        lookup.adopt(static_cast<IMpHostLookup*>(p));
    return lookup;
}

} // namespace

std::string MpAudioHost::lookupName(const WideString& name) const
{
    if (pmi_sdk::OwningRef<IMpHostLookup> lookup = queryLookup(get())) {
        const std::string utf8Name = pmi_sdk::wideToUtf8(name);
        pmi_sdk::MpString answer;
        lookup->lookupName(utf8Name.c_str(), &answer);
        return std::string(answer.textData()); // up to the first zero byte
    }
    if (!get())
        return {};

    constexpr int32_t capacity = 500;
    WideChar buffer[capacity] = {};
    get()->lookupNameWide(name.c_str(), capacity, buffer);
    // A host that fills the whole buffer without a terminator gives 500 characters.
    const WideChar* end = std::find(buffer, buffer + capacity, WideChar(0));
    return pmi_sdk::wideToUtf8(buffer, static_cast<size_t>(end - buffer));
}

pmi_sdk::OwningRef<IMpHostNamedObject> MpAudioHost::openNamed(const char* name) const
{
    pmi_sdk::OwningRef<IMpHostNamedObject> result;
    pmi_sdk::OwningRef<IMpHostLookup> lookup = queryLookup(get());
    if (!lookup)
        return result;

    IMpUnknown* opened = nullptr;
    lookup->openNamed(name, &opened);
    pmi_sdk::OwningRef<IMpUnknown> object;
    object.adopt(opened);
    void* p = nullptr;
    if (object && object->queryInterface(IID_IMpHostNamedObject, &p) == MP_OK)
        result.adopt(static_cast<IMpHostNamedObject*>(p));
    return result;
}

} // namespace pmi
