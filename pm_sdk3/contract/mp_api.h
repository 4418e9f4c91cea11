#pragma once
// The binary contract of the module core: interface identifiers, IMpUnknown, the factory
// interfaces and the text object. Only declarations the host depends on belong here.
//
// Threads: the factory is called on the loader's thread during loading and from any host
// thread afterwards; objects are counted with plain integers and used by one thread at a time.

#include <cstdint>
#include <cstddef>
#include <cstring>

#include "mp_platform.h"

namespace pmi {

// A 128-bit interface identifier: a 32-bit value and two 16-bit values, each stored least
// significant byte first, then 8 single bytes. Identifiers compare byte for byte.
struct MpGuid {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(MpGuid) == 16);
static_assert(offsetof(MpGuid, data2) == 4 && offsetof(MpGuid, data3) == 6 && offsetof(MpGuid, data4) == 8);

inline bool operator==(const MpGuid& a, const MpGuid& b) noexcept
{
    return std::memcmp(&a, &b, sizeof(MpGuid)) == 0;
}

// Result codes crossing the boundary.
enum MpResult : int32_t {
    MP_OK = 0,
    MP_FAIL = -1,          // failure, or not handled
    MP_NOSUPPORT = -2,     // interface or class not supported
};

// Every identifier of the system, defined once.
// {00000000-0000-C000-0000-000000000046}
inline constexpr MpGuid IID_IMpUnknown{0x00000000, 0x0000, 0xC000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {9A7904B7-7F7F-4D61-B558-C1A6695BB638}
inline constexpr MpGuid IID_IMpFactory{0x9A7904B7, 0x7F7F, 0x4D61, {0xB5, 0x58, 0xC1, 0xA6, 0x69, 0x5B, 0xB6, 0x38}};
// {91C3D2EE-C701-4F35-91A6-094DC7E05976}
inline constexpr MpGuid IID_IMpFactory2{0x91C3D2EE, 0xC701, 0x4F35, {0x91, 0xA6, 0x09, 0x4D, 0xC7, 0xE0, 0x59, 0x76}};
// {AB8FFB21-44FF-42B7-8885-29431399E7E4}
inline constexpr MpGuid IID_IString{0xAB8FFB21, 0x44FF, 0x42B7, {0x88, 0x85, 0x29, 0x43, 0x13, 0x99, 0xE7, 0xE4}};
// {0B471002-5627-4D46-984E-C0DC79D0AD35}
inline constexpr MpGuid IID_IMpLegacyInitialization{0x0B471002, 0x5627, 0x4D46, {0x98, 0x4E, 0xC0, 0xDC, 0x79, 0xD0, 0xAD, 0x35}};
// {2B0DFC7E-A539-49CD-B72D-32FF9DF0D9E4}
inline constexpr MpGuid IID_IMpPlugin{0x2B0DFC7E, 0xA539, 0x49CD, {0xB7, 0x2D, 0x32, 0xFF, 0x9D, 0xF0, 0xD9, 0xE4}};
// {1E07E3E8-8118-457F-A63C-D4F282A0F519}
inline constexpr MpGuid IID_IMpPlugin2{0x1E07E3E8, 0x8118, 0x457F, {0xA6, 0x3C, 0xD4, 0xF2, 0x82, 0xA0, 0xF5, 0x19}};
// {4F1B532F-3C46-4927-A498-614867425BE7}
inline constexpr MpGuid IID_IMpHostAudio{0x4F1B532F, 0x3C46, 0x4927, {0xA4, 0x98, 0x61, 0x48, 0x67, 0x42, 0x5B, 0xE7}};
// {87CCD426-71D7-414E-A9A6-5ADCA81C7420}
inline constexpr MpGuid IID_IMpHostAudioExtra{0x87CCD426, 0x71D7, 0x414E, {0xA9, 0xA6, 0x5A, 0xDC, 0xA8, 0x1C, 0x74, 0x20}};
// {B486F4DE-9010-4AA0-9D0C-DCD9F8879257}
inline constexpr MpGuid IID_IMpHostLookup{0xB486F4DE, 0x9010, 0x4AA0, {0x9D, 0x0C, 0xDC, 0xD9, 0xF8, 0x87, 0x92, 0x57}};
// {CEA854B2-E0B9-4858-9231-77F20EB01020}
inline constexpr MpGuid IID_IMpHostNamedObject{0xCEA854B2, 0xE0B9, 0x4858, {0x92, 0x31, 0x77, 0xF2, 0x0E, 0xB0, 0x10, 0x20}};
// {CACB3203-4A57-4209-9E00-0C4B950457F6}
inline constexpr MpGuid IID_IMpUserInterface{0xCACB3203, 0x4A57, 0x4209, {0x9E, 0x00, 0x0C, 0x4B, 0x95, 0x04, 0x57, 0xF6}};
// {9CD06775-F5C2-4321-812D-0958153294B8}
inline constexpr MpGuid IID_IMpUserInterface2{0x9CD06775, 0xF5C2, 0x4321, {0x81, 0x2D, 0x09, 0x58, 0x15, 0x32, 0x94, 0xB8}};
// {21B0EC11-6B66-4B72-928E-77E93A31A628}
inline constexpr MpGuid IID_IMpUserInterface2B{0x21B0EC11, 0x6B66, 0x4B72, {0x92, 0x8E, 0x77, 0xE9, 0x3A, 0x31, 0xA6, 0x28}};
// {4540C6EE-98AB-4C79-B857-66AE64249125}
inline constexpr MpGuid IID_IMpGraphics{0x4540C6EE, 0x98AB, 0x4C79, {0xB8, 0x57, 0x66, 0xAE, 0x64, 0x24, 0x91, 0x25}};
// {6AEF51B9-C92A-472B-A53E-4A476DF85C85}
inline constexpr MpGuid IID_IMpGraphics2{0x6AEF51B9, 0xC92A, 0x472B, {0xA5, 0x3E, 0x4A, 0x47, 0x6D, 0xF8, 0x5C, 0x85}};
// {CE4448E5-5DBC-426A-A963-E8CE0E2C2533}
inline constexpr MpGuid IID_IMpGraphics3{0xCE4448E5, 0x5DBC, 0x426A, {0xA9, 0x63, 0xE8, 0xCE, 0x0E, 0x2C, 0x25, 0x33}};
// {D5A0A608-97F7-4FFA-9162-060EE19760BF}
inline constexpr MpGuid IID_IMpGraphics4{0xD5A0A608, 0x97F7, 0x4FFA, {0x91, 0x62, 0x06, 0x0E, 0xE1, 0x97, 0x60, 0xBF}};
// {DE009D92-E281-4F92-9996-200F49690028}
inline constexpr MpGuid IID_IMpHostGui{0xDE009D92, 0xE281, 0x4F92, {0x99, 0x96, 0x20, 0x0F, 0x49, 0x69, 0x00, 0x28}};
// {174F9DDC-1850-40DB-BAF0-E0B41D079645}
inline constexpr MpGuid IID_IMpHostGuiLegacy{0x174F9DDC, 0x1850, 0x40DB, {0xBA, 0xF0, 0xE0, 0xB4, 0x1D, 0x07, 0x96, 0x45}};
// {E394AF51-C4D0-4885-84F1-963CA8182964}
inline constexpr MpGuid IID_IMpHostGraphics{0xE394AF51, 0xC4D0, 0x4885, {0x84, 0xF1, 0x96, 0x3C, 0xA8, 0x18, 0x29, 0x64}};
// {A1D9751D-0C43-4F57-8958-E0BCE359B2FD}
inline constexpr MpGuid IID_IMpDrawingContext{0xA1D9751D, 0x0C43, 0x4F57, {0x89, 0x58, 0xE0, 0xBC, 0xE3, 0x59, 0xB2, 0xFD}};
// {76FAC807-0C89-465D-9FAF-49B12D964118}
inline constexpr MpGuid IID_IMpGraphicsWinGdi{0x76FAC807, 0x0C89, 0x465D, {0x9F, 0xAF, 0x49, 0xB1, 0x2D, 0x96, 0x41, 0x18}};
// {0157347B-3FD3-4CEE-947E-88F694349254}
inline constexpr MpGuid IID_IPmGraphicsComposited{0x0157347B, 0x3FD3, 0x4CEE, {0x94, 0x7E, 0x88, 0xF6, 0x94, 0x34, 0x92, 0x54}};
// {2A3F4D28-52C5-4A31-BF85-B79853265F65}
inline constexpr MpGuid IID_IPmHostComposited{0x2A3F4D28, 0x52C5, 0x4A31, {0xBF, 0x85, 0xB7, 0x98, 0x53, 0x26, 0x5F, 0x65}};
// {E52FAA41-42C3-40A6-A11A-E69DB335CE50}
inline constexpr MpGuid IID_IMpHostWinGdi{0xE52FAA41, 0x42C3, 0x40A6, {0xA1, 0x1A, 0xE6, 0x9D, 0xB3, 0x35, 0xCE, 0x50}};
// {B1EFF8C9-9ADC-450B-BCD6-D359CFDC8275}
inline constexpr MpGuid IID_IPmHostWindowsGfx{0xB1EFF8C9, 0x9ADC, 0x450B, {0xBC, 0xD6, 0xD3, 0x59, 0xCF, 0xDC, 0x82, 0x75}};

// Slots 0-2 of every interface of the system.
class IMpUnknown {
public:
    // Caller owns one reference in *returnInterface on success (0); null and -2 otherwise.
    virtual int32_t queryInterface(const MpGuid& iid, void** returnInterface) = 0;
    virtual int32_t addRef() = 0;   // the count after the increment
    virtual int32_t release() = 0;  // the count after the decrement; 0 means destroyed
};

// The module's factory. Not counted: lives until the module is unloaded.
class IMpFactory : public IMpUnknown {
public:
    // Creates a class by (identifier, kind) and hands it `host` at once when it implements
    // IMpLegacyInitialization. Caller owns the one reference returned in *returnObject.
    virtual int32_t createAndAttach(const WideChar* identifier, int32_t kind, IMpUnknown* host,
                                    void** returnObject) = 0;
    // Framework version and build text; `maxChars` counts the terminator.
    virtual int32_t getKitInfo(int32_t* returnVersion, int32_t maxChars, WideChar* returnText) = 0;
};

class IMpFactory2 : public IMpFactory {
public:
    // Creates a class without a host; the host then calls the object's own setHost.
    virtual int32_t create(const WideChar* identifier, int32_t kind, void** returnObject) = 0;
};

// Caller-owned UTF-8 text that a callee fills. Valid for the duration of the call it is passed to.
class IString : public IMpUnknown {
public:
    virtual int32_t setText(const char* data, int32_t size) = 0;
    virtual int32_t textSize() = 0;
    virtual const char* textData() = 0;
};

// Lets the factory hand a new object its host right after creating it (createAndAttach).
// Implemented by audio plug-ins and first-generation panels.
class IMpLegacyInitialization : public IMpUnknown {
public:
    // `host` stays owned by the caller; the object takes its own references from it.
    virtual int32_t setHost(IMpUnknown* host) = 0;
};

// The one interface of the system not derived from IMpUnknown: never answered by
// queryInterface, only a base of the plug-in bases
// (audio processors and first-generation panels).
class IoldSchoolInitialisation {
public:
    virtual int32_t setHost(IMpUnknown* host) = 0;
};

// Plug-in kinds the modules register.
enum MpKind : int32_t {
    MP_KIND_PROCESSOR = 0,
    MP_KIND_PANEL = 2,
};

} // namespace pmi
