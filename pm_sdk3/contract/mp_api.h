#pragma once
// The binary contract of the module core: interface identifiers, IMpUnknown, the factory
// interfaces and the text object. Only declarations the host depends on belong here. Each
// interface's identifier sits just above it.
//
// How to read the contract headers (this file, mp_api_audio.h, mp_api_gui.h, Drawing_api.h,
// mp_api_gui_windows.h). Each operation the host calls, or that a module calls on the host, is
// marked [thread; state] and says who owns each pointer that crosses.
//
// Threads:
//   loader      the thread that loads and unloads the module: static initialisers (the class
//               registry, the gamma tables) at load, exit handlers at unload.
//   setup       one host thread before a processor's first block: creation, setHost, open and
//               the first attachBuffer calls. It may be the processing thread itself.
//   processing  the host's processing thread: process, and attachBuffer and acceptMessage
//               between blocks. One call at a time per processor.
//   UI          the host's user-interface thread: every call to and from a panel, and every
//               drawing object.
//   any         any host thread, one call at a time per object.
// The framework creates no threads and takes no locks; reference counts are plain integers, so
// one object is never called from two threads at once.
//
// States:
//   processor   created -> hosted (setHost) -> open (open) -> processing (process)
//   panel       created -> hosted (setHost) -> initialized (initialize) -> laid out (arrange)
//   Every object: destroyed by the release that brings its count to 0, in any state.
//
// Pointers:
//   borrowed    owned by the caller, valid for the duration of the call only; never kept.
//   new ref     the callee stores one counted reference that the caller now owns and releases.
//   kept        valid for the span the operation names.
//
// Result codes: 0 success, -1 failure or not handled, -2 not supported (MpResult).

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

// {00000000-0000-C000-0000-000000000046}
inline constexpr MpGuid IID_IMpUnknown{0x00000000, 0x0000, 0xC000, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// Slots 0-2 of every interface of the system.
class IMpUnknown {
public:
    // [the object's thread; any state] `iid` borrowed. *returnInterface: new ref on success
    // (0); null and -2 when the interface is not implemented.
    virtual int32_t queryInterface(const MpGuid& iid, void** returnInterface) = 0;
    // [the object's thread; any state] The count after the increment.
    virtual int32_t addRef() = 0;
    // [the object's thread; any state] The count after the decrement; at 0 the object has
    // destroyed itself and released the host references it held.
    virtual int32_t release() = 0;
};

// {9A7904B7-7F7F-4D61-B558-C1A6695BB638}
inline constexpr MpGuid IID_IMpFactory{0x9A7904B7, 0x7F7F, 0x4D61, {0xB5, 0x58, 0xC1, 0xA6, 0x69, 0x5B, 0xB6, 0x38}};
// The module's factory, reached through MP_GetFactory. Not counted: addRef and release do
// nothing, and it lives until the module is unloaded (loader thread, exit handlers).
class IMpFactory : public IMpUnknown {
public:
    // [any; after loading] Creates a class by (identifier, kind) and hands it `host` at once
    // when it implements IMpLegacyInitialization. `identifier` and `host` borrowed (the object
    // takes its own references from `host`). *returnObject: new ref (count 1), or null with -2
    // for a class not registered, -1 when creating it threw.
    virtual int32_t createAndAttach(const WideChar* identifier, int32_t kind, IMpUnknown* host,
                                    void** returnObject) = 0;
    // [any; after loading] Framework version and build text. `returnVersion` and `returnText`
    // borrowed; `maxChars` counts the terminator.
    virtual int32_t getKitInfo(int32_t* returnVersion, int32_t maxChars, WideChar* returnText) = 0;
};

// {91C3D2EE-C701-4F35-91A6-094DC7E05976}
inline constexpr MpGuid IID_IMpFactory2{0x91C3D2EE, 0xC701, 0x4F35, {0x91, 0xA6, 0x09, 0x4D, 0xC7, 0xE0, 0x59, 0x76}};
class IMpFactory2 : public IMpFactory {
public:
    // [any; after loading] Creates a class without a host; the host then calls the object's own
    // setHost. As createAndAttach otherwise.
    virtual int32_t create(const WideChar* identifier, int32_t kind, void** returnObject) = 0;
};

// {AB8FFB21-44FF-42B7-8885-29431399E7E4}
inline constexpr MpGuid IID_IString{0xAB8FFB21, 0x44FF, 0x42B7, {0x88, 0x85, 0x29, 0x43, 0x13, 0x99, 0xE7, 0xE4}};
// Caller-owned UTF-8 text that a callee fills. Borrowed: valid for the duration of the call it
// is passed to. Called on the thread of that call.
class IString : public IMpUnknown {
public:
    // `data` borrowed: the text copies `size` bytes.
    virtual int32_t setText(const char* data, int32_t size) = 0;
    virtual int32_t textSize() = 0;
    // Kept until the next setText or the text's end.
    virtual const char* textData() = 0;
};

// {0B471002-5627-4D46-984E-C0DC79D0AD35}
inline constexpr MpGuid IID_IMpLegacyInitialization{0x0B471002, 0x5627, 0x4D46, {0x98, 0x4E, 0xC0, 0xDC, 0x79, 0xD0, 0xAD, 0x35}};
// Lets the factory hand a new object its host right after creating it (createAndAttach).
// Implemented by audio plug-ins and first-generation panels.
class IMpLegacyInitialization : public IMpUnknown {
public:
    // [setup for processors, UI for panels; created] `host` borrowed; the object takes its own
    // references from it and keeps them until destroyed.
    virtual int32_t setHost(IMpUnknown* host) = 0;
};

// The one interface of the system not derived from IMpUnknown: never answered by
// queryInterface, only a base of the plug-in bases
// (audio processors and first-generation panels).
class IoldSchoolInitialisation {
public:
    // As IMpLegacyInitialization::setHost.
    virtual int32_t setHost(IMpUnknown* host) = 0;
};

// Plug-in kinds the modules register.
enum MpKind : int32_t {
    MP_KIND_PROCESSOR = 0,
    MP_KIND_PANEL = 2,
};

} // namespace pmi
