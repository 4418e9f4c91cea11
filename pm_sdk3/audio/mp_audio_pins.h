#pragma once
// The audio-side pins: members of a processor, registered with initializePin, fed by the block
// loop in three passes (beginEvent, deliverEvent, endEvent), sending through the host's audio
// services. Pins are touched only by the processing thread, inside `process` and the calls it
// makes; nothing here allocates, locks or throws. Text pins reserve room for
// kTextPinReservedUnits code units when constructed: a value up to that length is stored without
// a heap allocation; a longer one grows the pin's storage once, inside process.

#include <cstring>
#include <string>
#include <type_traits>

#include "mp_audio_plugin.h"
#include "mp_pin_types.h"
#include "mp_string.h"

namespace pmi {

class MpPinBase {
public:
    MpPinBase() = default;
    MpPinBase(const MpPinBase&) = delete;
    MpPinBase& operator=(const MpPinBase&) = delete;

    virtual ~MpPinBase() = default;
    // Audio pins keep the host's buffer (valid until the next attachBuffer); others ignore it.
    virtual void attachBuffer(void* buffer) = 0;
    // The three passes of a run. `event` is the host's record, valid during the call only.
    virtual void beginEvent(const MpBlockEvent* event) {}
    virtual void deliverEvent(const MpBlockEvent* event);
    virtual void endEvent(const MpBlockEvent* event) {}
    virtual int32_t dataType() const = 0;
    virtual int32_t direction() const = 0;
    // The handler an input pin gets when registered without one.
    virtual PinHandler defaultHandler() const = 0;
    // Sends the pin's state to the host (outputs, at the start of processing).
    virtual void announce() = 0;

    // setPinValue of the owner's host: `offset` -1 means the owner's blockOffset. The bytes stay
    // the caller's; the host reads them during the call.
    void transmit(int32_t size, const void* data, int32_t offset = -1);

    int32_t getPinIndex() const { return pinIndex; }
    MpPluginBase* getOwner() const { return owner; }
    PinHandler getHandler() const { return handler; }

    // Called by MpPluginBase::initializePin only.
    void bind(int32_t index, MpPluginBase* newOwner, PinHandler newHandler)
    {
        pinIndex = index;
        owner = newOwner;
        handler = newHandler;
    }

protected:
    int32_t resolveOffset(int32_t offset) const
    {
        return offset == -1 ? owner->getBlockOffset() : offset;
    }

    int32_t pinIndex = -1;
    MpPluginBase* owner = nullptr;
    PinHandler handler = nullptr;
};

// Code units a text pin stores without allocating (its room is reserved when it is constructed).
inline constexpr size_t kTextPinReservedUnits = 1024;

// A control value of type T (bool, int32_t, float or WideString) with data type `DataType`.
template <typename T, int32_t DataType>
class MpControlPinBase : public MpPinBase {
    static constexpr bool isText = std::is_same_v<T, WideString>;
    static_assert(isText || std::is_same_v<T, bool> || std::is_same_v<T, int32_t> ||
                  std::is_same_v<T, float>, "control pins hold bool, int32_t, float or WideString");
    static constexpr int32_t dataTypeOfValue = isText                       ? MP_DT_TEXT
                                               : std::is_same_v<T, bool>    ? MP_DT_BOOL
                                               : std::is_same_v<T, int32_t> ? MP_DT_INT32
                                                                            : MP_DT_FLOAT32;
    static_assert(DataType == dataTypeOfValue,
                  "the pin's value type disagrees with its data type: bool pins are MP_DT_BOOL, int32_t "
                  "MP_DT_INT32, float MP_DT_FLOAT32 and WideString MP_DT_TEXT");

public:
    MpControlPinBase()
    {
        if constexpr (isText)
            value.reserve(kTextPinReservedUnits);
    }

    void attachBuffer(void*) override {}
    void beginEvent(const MpBlockEvent* event) override
    {
        if (event->kind == MP_EVENT_PIN_VALUE) {
            storeRaw(event->size, eventData(*event));
            updatedNow = true;
        }
    }
    void endEvent(const MpBlockEvent* event) override
    {
        if (event->kind == MP_EVENT_PIN_VALUE)
            updatedNow = false;
    }
    int32_t dataType() const override { return DataType; }
    PinHandler defaultHandler() const override { return nullptr; }
    void announce() override { transmit(rawSize(), rawData(), -1); }

    // Stores a raw value without sending it. bool: 4 bytes read as a 32-bit value (non-zero is
    // true), otherwise the first byte; numbers: exactly their size. A size that does not match
    // the value is a mismatch with the pin description: it stops a checking build and is
    // ignored by an optimised one, which never writes beyond the value.
    virtual void setRaw(int32_t size, const void* data) { storeRaw(size, data); }
    virtual void storeRaw(int32_t size, const void* data)
    {
        if constexpr (isText) {
            const size_t units = size > 0 ? static_cast<size_t>(size) / sizeof(WideChar) : 0;
            // Within the reserved room this reuses the storage: no allocation.
            value.resize(units);
            if (units)
                std::memcpy(value.data(), data, units * sizeof(WideChar));
        } else {
            if constexpr (std::is_same_v<T, bool>) {
                if (size == 4) {
                    int32_t wide;
                    std::memcpy(&wide, data, sizeof(wide));
                    value = wide != 0;
                    return;
                }
            }
            MP_ASSERT_PIN(size == sizeof(T), "size == sizeof(T) && \"check pin datatype matches XML\"", pinIndex);
            if (size != static_cast<int32_t>(sizeof(T)))
                return;
            if constexpr (std::is_same_v<T, bool>)
                value = *static_cast<const uint8_t*>(data) != 0;
            else
                std::memcpy(&value, data, sizeof(T));
        }
    }
    virtual int32_t rawSize() const
    {
        if constexpr (isText)
            return static_cast<int32_t>(value.size() * sizeof(WideChar));
        else
            return static_cast<int32_t>(sizeof(T));
    }
    virtual const void* rawData() const { return valueAddress(); }

    const T& getValue() const { return value; }
    bool isUpdated() const { return updatedNow; }

    // Stores and sends a new value, timed at `offset` (-1: the owner's blockOffset); a value
    // equal to the current one sends nothing. A text value is copied into the pin's reserved
    // room (no allocation up to kTextPinReservedUnits); building the WideString to pass is the
    // caller's allocation.
    void assign(const T& newValue, int32_t offset = -1)
    {
        if (newValue == value)
            return;
        value = newValue;
        transmit(rawSize(), rawData(), offset);
    }

    // Text pins: assignment from zero-terminated wide text and from UTF-8. Each builds a
    // temporary string, a heap allocation: call them outside process (or keep a WideString
    // member with reserved room and assign that).
    void assign(const WideChar* text, int32_t offset = -1) requires isText
    {
        assign(WideString(text), offset);
    }
    void assign(const std::string& utf8, int32_t offset = -1) requires isText
    {
        assign(pmi_sdk::utf8ToWide(utf8), offset);
    }
    void assign(const char* utf8, int32_t offset = -1) requires isText
    {
        assign(pmi_sdk::utf8ToWide(utf8, std::strlen(utf8)), offset);
    }
    std::string utf8() const requires isText { return pmi_sdk::wideToUtf8(value); }

protected:
    const void* valueAddress() const
    {
        if constexpr (isText)
            return value.data();
        else
            return &value;
    }

    T value{};
    bool updatedNow = false;
};

template <typename T, int32_t Direction, int32_t DataType>
class MpControlPin : public MpControlPinBase<T, DataType> {
public:
    int32_t direction() const override { return Direction; }
};

// The common control pins by their short names.
using FloatInPin = MpControlPin<float, MP_DIR_IN, MP_DT_FLOAT32>;
using FloatOutPin = MpControlPin<float, MP_DIR_OUT, MP_DT_FLOAT32>;
using IntInPin = MpControlPin<int32_t, MP_DIR_IN, MP_DT_INT32>;
using IntOutPin = MpControlPin<int32_t, MP_DIR_OUT, MP_DT_INT32>;
using BoolInPin = MpControlPin<bool, MP_DIR_IN, MP_DT_BOOL>;
using BoolOutPin = MpControlPin<bool, MP_DIR_OUT, MP_DT_BOOL>;
using TextInPin = MpControlPin<WideString, MP_DIR_IN, MP_DT_TEXT>;
using TextOutPin = MpControlPin<WideString, MP_DIR_OUT, MP_DT_TEXT>;

class MpAudioPinBase : public MpPinBase {
public:
    void attachBuffer(void* newBuffer) override { buffer = static_cast<float*>(newBuffer); }
    int32_t dataType() const override { return MP_DT_AUDIO; }
    PinHandler defaultHandler() const override { return nullptr; }

    // The host's buffer of the current block; render functions use it from blockOffset on.
    float* getBuffer() const { return buffer; }
    bool isStreaming() const { return streamingNow; }

protected:
    float* buffer = nullptr;
    bool streamingNow = false;
};

class AudioInPin : public MpAudioPinBase {
public:
    // Kinds 101 and 102: the streaming flag follows, the owner hears of a change, and a settled
    // input keeps the owner awake for at least one more sample.
    void beginEvent(const MpBlockEvent* event) override;
    void endEvent(const MpBlockEvent* event) override;
    int32_t direction() const override { return MP_DIR_IN; }
    void announce() override {}

    // buffer[index]; a negative index reads at the owner's blockOffset.
    float sampleAt(int32_t index = -1) const
    {
        return buffer[index < 0 ? owner->getBlockOffset() : index];
    }
    // True during a run that carried a streaming event for the pin, and before the first one.
    bool isUpdated() const { return updatedNow; }

private:
    bool updatedNow = true;
};

class AudioOutPin : public MpAudioPinBase {
public:
    int32_t direction() const override { return MP_DIR_OUT; }
    // At the start of processing an output declares itself streaming.
    void announce() override { setOutputStreaming(true, -1); }

    // Tells the host whether the output changes from sample to sample from `offset` (-1: the
    // owner's blockOffset). A settled output refreshes the owner's sleep countdown first.
    void setOutputStreaming(bool nowStreaming, int32_t offset = -1);
};

class MidiInPin : public MpPinBase {
public:
    void attachBuffer(void*) override {}
    int32_t dataType() const override { return MP_DT_MIDI; }
    int32_t direction() const override { return MP_DIR_IN; }
    PinHandler defaultHandler() const override { return &MpPluginBase::forwardMidi; }
    void announce() override {}
};

class MidiOutPin : public MidiInPin {
public:
    int32_t direction() const override { return MP_DIR_OUT; }
    PinHandler defaultHandler() const override { return nullptr; }
    // Sends one message as the pin's value at `offset` (-1: the owner's blockOffset). The bytes
    // stay the caller's.
    virtual void send(const uint8_t* bytes, int32_t size, int32_t offset = -1)
    {
        transmit(size, bytes, offset);
    }
};

} // namespace pmi
