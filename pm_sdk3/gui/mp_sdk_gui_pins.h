#pragma once
// Panel pins: the registry a panel routes the host's pin calls through (GuiPinOwner), the pins
// of float, int, bool and text values, and the callbacks that run when the host announces a change.
// Pins are members of their panel and are used on the host's user-interface thread only.

#include <map>
#include <string>

#include "mp_api_gui.h"
#include "mp_sdk_gui_revision.h"

namespace pmi_gui {

class MpGuiPinBase;

// A panel's registry of pins, keyed by pin id. It does not own the pins.
class GuiPinOwner {
public:
#if !MP_GUI_EARLIER
    virtual ~GuiPinOwner();
#endif
    // Sends a pin's wire value to the host: `size` bytes at `data`, valid during the call.
    virtual int32_t pinTransmit(int32_t pinId, int32_t size, const void* data, int32_t voice) = 0;

    // Registers `pin` under `id`; the first pin registered under an id stands.
    void addPin(int32_t id, MpGuiPinBase* pin);
    // The pin registered under `id`, or null.
    MpGuiPinBase* getPin(int32_t id) const;

    // Stores a value; no callback runs. -1 for an id without a pin, else 0.
    int32_t setPin(int32_t id, int32_t voice, int32_t size, const void* data);
    // Stores a value and runs the pin's callback when the value changed.
    int32_t setPinNotify(int32_t id, int32_t voice, int32_t size, const void* data);
    // Runs the pin's callback, if it has one. -1 for an id without a pin, else 0.
    int32_t notifyPin(int32_t id, int32_t voice);

protected:
#if MP_GUI_EARLIER
    ~GuiPinOwner();
#endif
    // 0 for an empty registry, else the largest registered id + 1.
    int32_t nextPinId() const;

private:
    std::map<int32_t, MpGuiPinBase*> pins_;
};

// What a pin runs when the host announces a change of its value. Owned by its pin.
class IGuiPinCallbackImpl {
public:
    virtual ~IGuiPinCallbackImpl() = default;
    virtual void invoke(int32_t voice) = 0;
};

// Calls a member function of the panel without arguments. T is the panel's GUI interface
// (IMpUserInterface or IMpUserInterface2).
template <typename T>
class IGuiPinCallback : public IGuiPinCallbackImpl {
public:
    using Function = void (T::*)();
    IGuiPinCallback(T* panel, Function function) : panel_(panel), function_(function) {}
    void invoke(int32_t voice) override
    {
        MP_ASSERT_MSG(voice == 0, "Not a polyphonic pin");
        (panel_->*function_)();
    }

private:
    T* panel_;
    Function function_;
};

// Calls a member function of the panel with the voice number.
template <typename T>
class IGuiPinCallbackIndexed : public IGuiPinCallbackImpl {
public:
    using Function = void (T::*)(int32_t voice);
    IGuiPinCallbackIndexed(T* panel, Function function) : panel_(panel), function_(function) {}
    void invoke(int32_t voice) override { (panel_->*function_)(voice); }

private:
    T* panel_;
    Function function_;
};

// Data type codes of pins.
enum GuiPinDatatype : int32_t { GuiPinText = 1, GuiPinBool = 4, GuiPinFloat = 6, GuiPinInt = 8 };

class MpGuiPinBase {
public:
    MpGuiPinBase() = default;
    MpGuiPinBase(const MpGuiPinBase&) = delete;
    MpGuiPinBase& operator=(const MpGuiPinBase&) = delete;
    virtual ~MpGuiPinBase();
    // Stores a value delivered by the host; true when the stored value changed.
    virtual bool setValueRaw(int32_t voice, int32_t size, const void* data) = 0;
    virtual int32_t getDatatype() const = 0;

    // Stores the id, the owner and the callback (now owned by the pin), then registers with the
    // owner. Called by the panel bases' initializePin.
    void initializePin(GuiPinOwner* owner, int32_t id, IGuiPinCallbackImpl* callback = nullptr);

    int32_t getId() const { return pinId; }
    bool hasCallback() const { return callback_ != nullptr; }
    void invokeCallback(int32_t voice);

protected:
    // Checking builds stop when a pin is used before it was registered.
    void checkRegistered() const
    {
        MP_ASSERT_MSG(plugin_ != nullptr, "Don't forget initializePin() on each pin in your constructor.");
    }

    int32_t pinId = -1;
    GuiPinOwner* plugin_ = nullptr;

private:
    IGuiPinCallbackImpl* callback_ = nullptr;
};

// A pin holding a value of type T: float, int32_t, bool or UTF-16 text (pmi::WideString).
//   float: data type 6, wire value the 4 bytes of the float;
//   int:   data type 8, wire value the 4 bytes of the int32_t, least significant first;
//   bool:  data type 4, wire value one byte, 0 or 1;
//   text:  data type 1, wire value the code units, 2 bytes each, without terminator.
template <typename T>
class MpGuiPin : public MpGuiPinBase {
public:
    bool setValueRaw(int32_t voice, int32_t size, const void* data) override;
    int32_t getDatatype() const override;
    // The wire value: its byte count, and the bytes inside the pin.
    virtual int32_t getRawSize() const;
    virtual const void* getRawData() const;

    const T& getValue() const
    {
        checkRegistered();
        return value_;
    }
    operator const T&() const { return getValue(); }

    // Stores and sends the value when it differs from the stored one (for floats, IEEE
    // equality: a NaN is always sent).
    const T& operator=(const T& value)
    {
        checkRegistered();
        if (!(value == value_)) {
            value_ = value;
            sendPinUpdate();
        }
        return value_;
    }

    // Sends the wire value to the host (voice 0); the result is ignored. A pin that was never
    // registered has nowhere to send it.
    void sendPinUpdate()
    {
        if (plugin_)
            plugin_->pinTransmit(pinId, getRawSize(), getRawData(), 0);
    }

protected:
    T value_{};
};

template <> bool MpGuiPin<float>::setValueRaw(int32_t, int32_t, const void*);
template <> int32_t MpGuiPin<float>::getDatatype() const;
template <> int32_t MpGuiPin<float>::getRawSize() const;
template <> const void* MpGuiPin<float>::getRawData() const;
template <> bool MpGuiPin<int32_t>::setValueRaw(int32_t, int32_t, const void*);
template <> int32_t MpGuiPin<int32_t>::getDatatype() const;
template <> int32_t MpGuiPin<int32_t>::getRawSize() const;
template <> const void* MpGuiPin<int32_t>::getRawData() const;
template <> bool MpGuiPin<bool>::setValueRaw(int32_t, int32_t, const void*);
template <> int32_t MpGuiPin<bool>::getDatatype() const;
template <> int32_t MpGuiPin<bool>::getRawSize() const;
template <> const void* MpGuiPin<bool>::getRawData() const;
template <> bool MpGuiPin<pmi::WideString>::setValueRaw(int32_t, int32_t, const void*);
template <> int32_t MpGuiPin<pmi::WideString>::getDatatype() const;
template <> int32_t MpGuiPin<pmi::WideString>::getRawSize() const;
template <> const void* MpGuiPin<pmi::WideString>::getRawData() const;

extern template class MpGuiPin<float>;
extern template class MpGuiPin<int32_t>;
extern template class MpGuiPin<bool>;
extern template class MpGuiPin<pmi::WideString>;

using MpGuiFloatPin = MpGuiPin<float>;
using MpGuiIntPin = MpGuiPin<int32_t>;
using MpGuiBoolPin = MpGuiPin<bool>;

// A text pin that also reads and takes UTF-8.
class StringGuiPin : public MpGuiPin<pmi::WideString> {
public:
    using MpGuiPin<pmi::WideString>::operator=;
    const pmi::WideString& operator=(const pmi::WideChar* value) { return *this = pmi::WideString(value); }
    // Decodes the whole byte string (malformed sequences become U+FFFD), then assigns it.
    const pmi::WideString& operator=(const std::string& utf8);
    const pmi::WideString& operator=(const char* utf8) { return *this = std::string(utf8); }

    // The value as UTF-8, each code unit encoded on its own (no byte-order mark).
    std::string getValueUtf8() const;
    operator std::string() const { return getValueUtf8(); }
};

// The text pins' UTF-8 converter: one object for the whole module, created on first use
// (thread-safely) and destroyed when the module is unloaded.
class TextPinUtf8Converter {
public:
    static const TextPinUtf8Converter& instance();
    // Each 16-bit code unit on its own: 1, 2 or 3 bytes; surrogates are encoded singly.
    std::string toBytes(const pmi::WideString& text) const;
    // Malformed sequences become U+FFFD.
    pmi::WideString fromBytes(const std::string& bytes) const;
};

} // namespace pmi_gui
