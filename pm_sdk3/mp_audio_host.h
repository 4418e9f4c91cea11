#pragma once
// The processor's link to the host's audio services: owning references, and the name helpers
// offered to module code.

#include <string>
#include <utility>

#include "mp_api_audio.h"

namespace pmi {

// Owns one reference to a host interface and releases it when reset or destroyed.
template <typename T>
class MpAudioRef {
public:
    MpAudioRef() = default;
    MpAudioRef(const MpAudioRef&) = delete;
    MpAudioRef& operator=(const MpAudioRef&) = delete;
    MpAudioRef(MpAudioRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    MpAudioRef& operator=(MpAudioRef&& other) noexcept
    {
        adopt(std::exchange(other.ptr_, nullptr));
        return *this;
    }
    ~MpAudioRef() { adopt(nullptr); }

    // Takes over one reference the caller owns; releases the one held before.
    void adopt(T* p)
    {
        if (T* old = std::exchange(ptr_, p))
            old->release();
    }
    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    T* ptr_ = nullptr;
};

// The processor's `host`: IMpHostAudio plus the name services built on the host object.
class MpAudioHost : public MpAudioRef<IMpHostAudio> {
public:
    // The host's answer for `name`, as UTF-8 up to its first zero byte: through IMpHostLookup
    // when the host offers it, otherwise through lookupNameWide (at most 500 characters).
    // Any thread the host allows after setHost; not for `process` (it allocates).
    std::string lookupName(const WideString& name) const;

    // The object the host opens under `name`, as IMpHostNamedObject; empty when the host lacks
    // IMpHostLookup, opens nothing, or the object lacks the interface.
    MpAudioRef<IMpHostNamedObject> openNamed(const char* name) const;
};

} // namespace pmi
