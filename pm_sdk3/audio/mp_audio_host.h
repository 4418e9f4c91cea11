#pragma once
// The processor's link to the host's audio services: owning references, and the name helpers
// offered to module code.

#include <string>
#include "mp_api_audio.h"
#include "mp_owning_ref.h"

namespace pmi {

// The processor's `host`: IMpHostAudio plus the name services built on the host object.
class MpAudioHost : public pmi_sdk::OwningRef<IMpHostAudio> {
public:
    // The host's answer for `name`, as UTF-8 up to its first zero byte: through IMpHostLookup
    // when the host offers it, otherwise through lookupNameWide (at most 500 characters).
    // Any thread the host allows after setHost; not for `process` (it allocates).
    std::string lookupName(const WideString& name) const;

    // The object the host opens under `name`, as IMpHostNamedObject; empty when the host lacks
    // IMpHostLookup, opens nothing, or the object lacks the interface.
    pmi_sdk::OwningRef<IMpHostNamedObject> openNamed(const char* name) const;
};

} // namespace pmi
