/*
 * Declares the interfaces both sides of the module boundary share: the reference-counted base, the
 * factories that make objects by identifier, a text object, a legacy initialization hook, the
 * identifier of each, the status codes, and the signature of the factory entry point.
 */
#pragma once
// The host's view of the module core: IMpUnknown, the factory and the text object.

#include <cstdint>

#include "abi/guid.h"

namespace pmhost::abi {

// Wide text crosses the boundary as UTF-16 code units (Windows wchar_t has the same layout).
using wchar16 = char16_t;

// Each identifier is parsed at compile time by guid(), so a malformed string fails the build
// instead of producing a wrong key.
inline constexpr Guid kIMpUnknown = guid("{00000000-0000-C000-0000-000000000046}");
inline constexpr Guid kIMpFactory = guid("{9A7904B7-7F7F-4D61-B558-C1A6695BB638}");
inline constexpr Guid kIMpFactory2 = guid("{91C3D2EE-C701-4F35-91A6-094DC7E05976}");
inline constexpr Guid kIString = guid("{AB8FFB21-44FF-42B7-8885-29431399E7E4}");
inline constexpr Guid kIMpLegacyInitialization = guid("{0B471002-5627-4D46-984E-C0DC79D0AD35}");

inline constexpr int32_t kOk = 0;
inline constexpr int32_t kFail = -1;
inline constexpr int32_t kNotSupported = -2;

class IMpUnknown {
public:
    // The host's own objects (audio_host.cpp) write the pointer and add a reference on a match,
    // and on a miss write null and return kNotSupported.
    virtual int32_t queryInterface(const Guid& iid, void** returnInterface) = 0;
    virtual int32_t addRef() = 0;
    virtual int32_t release() = 0;
};

class IMpFactory : public IMpUnknown {
public:
    virtual int32_t createAndAttach(const wchar16* identifier, int32_t kind, IMpUnknown* host,
                                    void** returnObject) = 0;
    virtual int32_t getKitInfo(int32_t* returnVersion, int32_t maxChars, wchar16* returnText) = 0;
};

class IMpFactory2 : public IMpFactory {
public:
    virtual int32_t create(const wchar16* identifier, int32_t kind, void** returnObject) = 0;
};

class IString : public IMpUnknown {
public:
    virtual int32_t setText(const char* data, int32_t size) = 0;
    virtual int32_t textSize() = 0;
    virtual const char* textData() = 0;
};

class IMpLegacyInitialization : public IMpUnknown {
public:
    virtual int32_t setHost(IMpUnknown* host) = 0;
};

using GetFactoryFunction = int32_t (*)(void** returnInterface);

} // namespace pmhost::abi
