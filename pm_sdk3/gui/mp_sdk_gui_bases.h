#pragma once
// The panel bases: MpGuiBase_base (first generation, IMpUserInterface) and MpGuiBase2 (second
// generation, IMpUserInterface2B). Both route the host's pin calls through their pin registry
// and send pin values back through the host's GUI services.
//
// Threads: every operation is called on the host's user-interface thread.

#include "mp_owning_ref.h"
#include "mp_sdk_gui_pins.h"

namespace pmi_gui {

// First-generation panels. The host is handed over through IMpLegacyInitialization (for
// instance by the factory, right after creation) or IoldSchoolInitialisation.
class MpGuiBase_base : public pmi::IMpUserInterface,
                       public pmi::IoldSchoolInitialisation,
                       public pmi::IMpLegacyInitialization,
                       public GuiPinOwner {
public:
    MpGuiBase_base() = default;
    MpGuiBase_base(const MpGuiBase_base&) = delete;
    MpGuiBase_base& operator=(const MpGuiBase_base&) = delete;

    // IMpUnknown: IMpUserInterface and IMpUnknown answer with the object, IMpLegacyInitialization
    // with that part; the caller owns the reference returned.
    int32_t queryInterface(const pmi::MpGuid& iid, void** returnInterface) override;
    int32_t addRef() override;
    int32_t release() override; // the last release destroys the panel

    // IoldSchoolInitialisation and IMpLegacyInitialization run the same negotiation. A host
    // that is null or lacks IMpHostGuiLegacy is refused with -1 (a checking build also writes
    // "host Interfaces not supported" on the error stream); the factory turns that into a
    // failed creation. Nothing is thrown: the host may call this slot directly.
    int32_t setHost(pmi::IMpUnknown* host) override;

    // IMpUserInterface
    int32_t initialize() override { return pmi::MP_OK; }
    int32_t setPin(int32_t pinId, int32_t voice, int32_t size, const void* data) override;
    int32_t notifyPin(int32_t pinId, int32_t voice) override;
    int32_t extension6(int32_t, int32_t, const void*) override { return pmi::MP_OK; }
    int32_t extension7() override { return pmi::MP_OK; }
    int32_t extension8(int32_t) override { return pmi::MP_OK; }

    // GuiPinOwner: through the host's IMpHostGuiLegacy; -1 without a host link.
    int32_t pinTransmit(int32_t pinId, int32_t size, const void* data, int32_t voice) override;

#if MP_GUI_EARLIER
    virtual ~MpGuiBase_base();
#else
    ~MpGuiBase_base() override;
#endif

protected:
    // Pin registration, from the panel's constructor.
    void initializePin(int32_t id, MpGuiPinBase& pin) { pin.initializePin(this, id); }
    template <typename Panel>
    void initializePin(int32_t id, MpGuiPinBase& pin, void (Panel::*function)())
    {
        pin.initializePin(this, id, new IGuiPinCallback<pmi::IMpUserInterface>(
            this, static_cast<void (pmi::IMpUserInterface::*)()>(function)));
    }
    template <typename Panel>
    void initializePin(int32_t id, MpGuiPinBase& pin, void (Panel::*function)(int32_t))
    {
        pin.initializePin(this, id, new IGuiPinCallbackIndexed<pmi::IMpUserInterface>(
            this, static_cast<void (pmi::IMpUserInterface::*)(int32_t)>(function)));
    }

private:
    int32_t refCount = 1;
    pmi::IMpHostGuiLegacy* legacyHost = nullptr; // plain link, never released
#if !MP_GUI_EARLIER
    pmi_sdk::OwningRef<pmi::IMpHostGuiLegacy> legacyHostRef;
    pmi_sdk::OwningRef<pmi::IMpHostGui> hostRef; // empty when the host lacks IMpHostGui
#endif
};

// Second-generation panels. Reference counting is left to the most-derived class
// (MpGuiGfxBase supplies it).
class MpGuiBase2 : public pmi::IMpUserInterface2B, public GuiPinOwner {
public:
    MpGuiBase2() = default;
    MpGuiBase2(const MpGuiBase2&) = delete;
    MpGuiBase2& operator=(const MpGuiBase2&) = delete;

    // IMpUnknown: IMpUserInterface2B, IMpUserInterface2 and IMpUnknown answer with the object.
    int32_t queryInterface(const pmi::MpGuid& iid, void** returnInterface) override;

    // IMpUserInterface2. setHost returns 0 when the host offers IMpHostGui, else -2.
    int32_t setHost(pmi::IMpUnknown* host) override;
    int32_t initialize() override;
    int32_t setPin(int32_t pinId, int32_t voice, int32_t size, const void* data) override;
    int32_t extension6(int32_t, int32_t, const void*) override { return pmi::MP_FAIL; }
    int32_t extension7(float, float, pmi::IMpUnknown*) override { return pmi::MP_FAIL; }
    int32_t extension8(int32_t) override { return pmi::MP_FAIL; }
    int32_t extension9(float, float, pmi::IMpUnknown*) override { return pmi::MP_FAIL; }
    // IMpUserInterface2B
    int32_t notifyPin(int32_t pinId, int32_t voice) override;

    // GuiPinOwner: through the host's IMpHostGui; -1 without a host link.
    int32_t pinTransmit(int32_t pinId, int32_t size, const void* data, int32_t voice) override;

#if MP_GUI_EARLIER
    virtual ~MpGuiBase2();
#else
    ~MpGuiBase2() override;
#endif

protected:
    // The plain host link, for deriving classes; null before a successful setHost.
    pmi::IMpHostGui* getHost() const { return host; }

    // Pin registration, from the panel's constructor. Without an id the pin gets 0 on an
    // empty registry, else the largest registered id + 1.
    void initializePin(int32_t id, MpGuiPinBase& pin) { pin.initializePin(this, id); }
    void initializePin(MpGuiPinBase& pin) { initializePin(nextPinId(), pin); }
    template <typename Panel>
    void initializePin(int32_t id, MpGuiPinBase& pin, void (Panel::*function)())
    {
        pin.initializePin(this, id, new IGuiPinCallback<pmi::IMpUserInterface2>(
            this, static_cast<void (pmi::IMpUserInterface2::*)()>(function)));
    }
    template <typename Panel>
    void initializePin(MpGuiPinBase& pin, void (Panel::*function)())
    {
        initializePin(nextPinId(), pin, function);
    }
    template <typename Panel>
    void initializePin(int32_t id, MpGuiPinBase& pin, void (Panel::*function)(int32_t))
    {
        pin.initializePin(this, id, new IGuiPinCallbackIndexed<pmi::IMpUserInterface2>(
            this, static_cast<void (pmi::IMpUserInterface2::*)(int32_t)>(function)));
    }

private:
    pmi::IMpHostGui* host = nullptr; // plain link, never released
#if !MP_GUI_EARLIER
    pmi_sdk::OwningRef<pmi::IMpHostGuiLegacy> legacyHostRef;
    pmi_sdk::OwningRef<pmi::IMpHostGui> hostRef;
#elif !defined(NDEBUG)
    bool debugInitializeCheck_ = false;
#endif
};

// The handle of the module library that contains the framework: on Windows its HMODULE,
// obtained without changing the library's load count; elsewhere its load address.
void* moduleInstance();

// What a panel's setHost answers for a host it cannot work with: -1. A checking build also
// writes "host Interfaces not supported" on the error stream.
int32_t refuseHost();

} // namespace pmi_gui
