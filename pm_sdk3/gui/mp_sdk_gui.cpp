/*
 * Implements the plumbing of both panel bases: interface queries, host negotiation in setHost, and
 * forwarding of pin calls to GuiPinOwner and of outgoing values to the host link setHost stored.
 * Until that link is set, pinTransmit returns -1. Builds without MP_GUI_EARLIER also keep counted
 * host references and drop them in the destructors.
 */
#include "mp_sdk_gui.h"

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace pmi_gui {

using namespace pmi;

namespace {

// Queries `host` for `iid` into a plain link, which is never released.
template <typename T>
void queryPlain(IMpUnknown* host, const MpGuid& iid, T*& link, int32_t* result = nullptr)
{
    void* found = nullptr;
    const int32_t r = host->queryInterface(iid, &found);
    link = static_cast<T*>(found);
    if (result)
        *result = r;
}

} // namespace

int32_t refuseHost()
{
#if !defined(NDEBUG)
    // Only builds without NDEBUG print, and the flush writes the line out before returning.
    std::fputs("host Interfaces not supported\n", stderr);
    std::fflush(stderr);
#endif
    return MP_FAIL;
}

// ---- MpGuiBase_base ----------------------------------------------------------------------

int32_t MpGuiBase_base::queryInterface(const MpGuid& iid, void** returnInterface)
{
    *returnInterface = nullptr;
    // The output is cleared first, so an unanswered query leaves null; an answered one adds
    // exactly one reference for the caller.
    if (iid == IID_IMpUserInterface || iid == IID_IMpUnknown)
        *returnInterface = static_cast<IMpUserInterface*>(this);
    else if (iid == IID_IMpLegacyInitialization)
        *returnInterface = static_cast<IMpLegacyInitialization*>(this);
    else
        return MP_NOSUPPORT;
    addRef();
    return MP_OK;
}

int32_t MpGuiBase_base::addRef()
{
    return ++refCount;
}

int32_t MpGuiBase_base::release()
{
    // refCount starts at 1, so the creator's reference is the one a final release removes; nothing
    // may touch the object after 0 is returned.
    if (--refCount == 0) {
        delete this;
        return 0;
    }
    return refCount;
}

int32_t MpGuiBase_base::setHost(IMpUnknown* host)
{
    if (!host)
        return refuseHost();
    int32_t result = MP_OK;
    // The legacy query's result becomes setHost's result once the link is filled.
    queryPlain(host, IID_IMpHostGuiLegacy, legacyHost, &result);
    if (!legacyHost)
        return refuseHost();
#if !MP_GUI_EARLIER
    // These counted references sit beside the plain link; the IMpHostGui query is not checked and
    // may leave hostRef empty.
    legacyHostRef.queryFrom(host, IID_IMpHostGuiLegacy);
    hostRef.queryFrom(host, IID_IMpHostGui);
#endif
    return result;
}

int32_t MpGuiBase_base::setPin(int32_t pinId, int32_t voice, int32_t size, const void* data)
{
    return GuiPinOwner::setPin(pinId, voice, size, data);
}

int32_t MpGuiBase_base::notifyPin(int32_t pinId, int32_t voice)
{
    return GuiPinOwner::notifyPin(pinId, voice);
}

int32_t MpGuiBase_base::pinTransmit(int32_t pinId, int32_t size, const void* data, int32_t voice)
{
    if (!legacyHost)
        return MP_FAIL;
    return legacyHost->pinTransmit(pinId, size, data, voice);
}

MpGuiBase_base::~MpGuiBase_base()
{
#if !MP_GUI_EARLIER
    legacyHostRef.reset();
    hostRef.reset();
#endif
}

// ---- MpGuiBase2 --------------------------------------------------------------------------

int32_t MpGuiBase2::queryInterface(const MpGuid& iid, void** returnInterface)
{
    *returnInterface = nullptr;
    // All three identities hand out the same IMpUserInterface2B pointer.
    if (iid == IID_IMpUserInterface2B || iid == IID_IMpUserInterface2 || iid == IID_IMpUnknown) {
        *returnInterface = static_cast<IMpUserInterface2B*>(this);
        addRef();
        return MP_OK;
    }
    return MP_NOSUPPORT;
}

int32_t MpGuiBase2::setHost(IMpUnknown* newHost)
{
    if (!newHost) {
        // In MP_GUI_EARLIER builds a null host trips this check; other builds refuse it quietly
        // with -2.
        MP_ASSERT_MSG(!MP_GUI_EARLIER, "false");
        return MP_NOSUPPORT;
    }
    queryPlain(newHost, IID_IMpHostGui, host);
#if !MP_GUI_EARLIER
    legacyHostRef.queryFrom(newHost, IID_IMpHostGuiLegacy);
    hostRef.queryFrom(newHost, IID_IMpHostGui);
#else
    MP_ASSERT_MSG(host != nullptr, "false");
#endif
    // Success depends only on IMpHostGui; the legacy reference may stay empty.
    return host ? MP_OK : MP_NOSUPPORT;
}

int32_t MpGuiBase2::initialize()
{
#if MP_GUI_EARLIER && !defined(NDEBUG)
    // This catches a second initialize; the destructor checks that one happened.
    MP_ASSERT(!debugInitializeCheck_);
    debugInitializeCheck_ = true;
#endif
    return MP_OK;
}

int32_t MpGuiBase2::setPin(int32_t pinId, int32_t voice, int32_t size, const void* data)
{
    return GuiPinOwner::setPin(pinId, voice, size, data);
}

int32_t MpGuiBase2::notifyPin(int32_t pinId, int32_t voice)
{
    return GuiPinOwner::notifyPin(pinId, voice);
}

int32_t MpGuiBase2::pinTransmit(int32_t pinId, int32_t size, const void* data, int32_t voice)
{
    if (!host)
        return MP_FAIL;
    return host->pinTransmit(pinId, size, data, voice);
}

MpGuiBase2::~MpGuiBase2()
{
#if !MP_GUI_EARLIER
    legacyHostRef.reset();
    hostRef.reset();
#elif !defined(NDEBUG)
    MP_ASSERT(debugInitializeCheck_);
#endif
}

// ---- moduleInstance ----------------------------------------------------------------------

void* moduleInstance()
{
#if defined(_WIN32)
    HMODULE module = nullptr;
    // This function's own address lies inside the module, so it identifies the library; the
    // unchanged-refcount flag means no FreeLibrary is owed. On failure, module stays null.
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&moduleInstance), &module);
    return module;
#else
    Dl_info info{};
    // dladdr returns 0 when the address lies in no loaded object; dli_fbase is the library's load
    // address.
    if (dladdr(reinterpret_cast<void*>(&moduleInstance), &info) == 0)
        return nullptr;
    return info.dli_fbase;
#endif
}

} // namespace pmi_gui
