/*
 * Implements pin storage and routing. Each pin registers in GuiPinOwner's map by id during
 * initializePin; after that, the host's setPin, setPinNotify and notifyPin calls look the pin up
 * and pass it the raw bytes. Each pin type's setValueRaw checks the byte count, stores the value
 * and reports whether it changed, and that answer decides whether the callback runs. Outgoing
 * values take the other path, through getRawSize and getRawData. Text pins also convert between
 * UTF-16 and UTF-8 through one shared converter object.
 */
#include "mp_sdk_gui_pins.h"

#include <cstring>
#include <new>

#include "mp_string.h"

namespace pmi_gui {

// ---- GuiPinOwner -------------------------------------------------------------------------

GuiPinOwner::~GuiPinOwner()
{
    // The map holds plain pointers, so clearing it destroys no pins.
    pins_.clear();
}

void GuiPinOwner::addPin(int32_t id, MpGuiPinBase* pin)
{
    // On a duplicate id, insert keeps the existing entry, so the second pin is never registered
    // and only the assertion reports it.
    [[maybe_unused]] const bool inserted = pins_.insert({id, pin}).second;
    MP_ASSERT_MSG(inserted, "initialize GUI pin failed - same ID used twice.");
}

MpGuiPinBase* GuiPinOwner::getPin(int32_t id) const
{
    // lower_bound finds the first key not below id, and the equality test turns that into an exact
    // lookup: with keys {2,5} and id 3 it finds 5, which is then rejected.
    auto it = pins_.lower_bound(id);
    if (it != pins_.end() && it->first == id)
        return it->second;
    return nullptr;
}

int32_t GuiPinOwner::nextPinId() const
{
    // The map is ordered, so rbegin holds the largest id: keys {0,3,7} give 8.
    if (pins_.empty())
        return 0;
    // Wraps rather than overflowing when the largest id is already the largest int32.
    return static_cast<int32_t>(static_cast<uint32_t>(pins_.rbegin()->first) + 1u);
}

int32_t GuiPinOwner::setPin(int32_t id, int32_t voice, int32_t size, const void* data)
{
    MpGuiPinBase* pin = getPin(id);
    if (!pin)
        return pmi::MP_FAIL;
    pin->setValueRaw(voice, size, data); // whether it changed does not matter here
    return pmi::MP_OK;
}

int32_t GuiPinOwner::setPinNotify(int32_t id, int32_t voice, int32_t size, const void* data)
{
    MpGuiPinBase* pin = getPin(id);
    if (!pin)
        return pmi::MP_FAIL;
    // Only a real change runs the callback; an identical value, a wrong size or null data leaves
    // the panel unnotified.
    if (pin->setValueRaw(voice, size, data))
        pin->invokeCallback(voice);
    return pmi::MP_OK;
}

int32_t GuiPinOwner::notifyPin(int32_t id, int32_t voice)
{
    MpGuiPinBase* pin = getPin(id);
    if (!pin)
        return pmi::MP_FAIL;
    // The callback runs whether or not the value changed; invokeCallback does nothing when the pin
    // has no callback.
    pin->invokeCallback(voice);
    return pmi::MP_OK;
}

// ---- MpGuiPinBase ------------------------------------------------------------------------

MpGuiPinBase::~MpGuiPinBase()
{
    delete callback_;
}

void MpGuiPinBase::initializePin(GuiPinOwner* owner, int32_t id, IGuiPinCallbackImpl* callback)
{
    pinId = id;
    plugin_ = owner;
    // Skips the delete when the same callback object is passed again, because deleting it would
    // leave callback_ pointing at freed memory.
    if (callback_ != callback)
        delete callback_;
    callback_ = callback;
    // Registration comes last, so the pin is fully set up before the owner can route calls to it.
    owner->addPin(id, this);
}

void MpGuiPinBase::invokeCallback(int32_t voice)
{
    if (callback_)
        callback_->invoke(voice);
}

// ---- float -------------------------------------------------------------------------------

template <>
bool MpGuiPin<float>::setValueRaw(int32_t voice, int32_t size, const void* data)
{
    MP_ASSERT_MSG(voice == 0, "Not a polyphonic pin");
    MP_ASSERT_PIN(size == 4, "check pin datatype matches XML", getId());
    // Any other size does not match the pin: nothing is stored.
    if (size != 4 || !data)
        return false;
    // Compared bytewise rather than as floats: a NaN with the same bits counts as unchanged, while
    // 0.0 and -0.0 count as different.
    if (std::memcmp(&value_, data, 4) == 0)
        return false;
    std::memcpy(&value_, data, 4);
    return true;
}

template <> int32_t MpGuiPin<float>::getDatatype() const { return GuiPinFloat; }
template <> int32_t MpGuiPin<float>::getRawSize() const { return 4; }
template <> const void* MpGuiPin<float>::getRawData() const { return &value_; }

// ---- int ---------------------------------------------------------------------------------

template <>
bool MpGuiPin<int32_t>::setValueRaw(int32_t voice, int32_t size, const void* data)
{
    MP_ASSERT_MSG(voice == 0, "Not a polyphonic pin");
    MP_ASSERT_PIN(size == 4, "check pin datatype matches XML", getId());
    // Any other size does not match the pin: nothing is stored.
    if (size != 4 || !data)
        return false;
    int32_t v;
    // Copied with memcpy rather than read through a cast, so a host buffer without int alignment
    // is still read correctly.
    std::memcpy(&v, data, 4);
    if (v == value_)
        return false;
    value_ = v;
    return true;
}

template <> int32_t MpGuiPin<int32_t>::getDatatype() const { return GuiPinInt; }
template <> int32_t MpGuiPin<int32_t>::getRawSize() const { return 4; }
template <> const void* MpGuiPin<int32_t>::getRawData() const { return &value_; }

// ---- bool --------------------------------------------------------------------------------

template <>
bool MpGuiPin<bool>::setValueRaw(int32_t voice, int32_t size, const void* data)
{
    MP_ASSERT_MSG(voice == 0, "Not a polyphonic pin");
    // Nothing to read: no byte was delivered.
    if (size < 1 || !data)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // A one-byte value equal to the stored one counts as unchanged, for example stored true and
    // byte 1.
    if (size == 1 && bytes[0] == static_cast<uint8_t>(value_))
        return false;
    // A 4-byte value is read as int32_t and stored as nonzero; this path does no comparison and
    // reports a change.
    if (size == 4) {
        int32_t v;
        std::memcpy(&v, data, 4);
        value_ = v != 0;
    } else {
        // Any size other than 1 or 4 stops checking builds here; other builds read the first byte.
        MP_ASSERT(size == 1);
        value_ = bytes[0] != 0;
    }
    return true;
}

template <> int32_t MpGuiPin<bool>::getDatatype() const { return GuiPinBool; }
template <> int32_t MpGuiPin<bool>::getRawSize() const { return 1; }
template <> const void* MpGuiPin<bool>::getRawData() const { return &value_; }

// ---- text --------------------------------------------------------------------------------

template <>
bool MpGuiPin<pmi::WideString>::setValueRaw(int32_t voice, int32_t size, const void* data)
{
    MP_ASSERT_MSG(voice == 0, "Not a polyphonic pin");
    // A negative size delivers nothing.
    if (size < 0 || (size > 1 && !data))
        return false;
    // Example: size 6 gives 3 code units, and size 7 also gives 3.
    const size_t units = static_cast<size_t>(size) / 2; // an odd last byte is ignored
    // An equal byte count with equal bytes means unchanged; two empty strings (size 0) compare
    // equal without touching data.
    if (size == static_cast<int32_t>(value_.size() * 2) &&
        (units == 0 || std::memcmp(value_.data(), data, units * 2) == 0))
        return false;
    // The new string is built on the side and then swapped in, so a failed allocation leaves
    // value_ intact.
    try {
        pmi::WideString incoming(units, pmi::WideChar(0));
        if (units)
            std::memcpy(incoming.data(), data, units * 2);
        value_.swap(incoming);
    } catch (const std::bad_alloc&) {
        return false; // the value stays as it was; nothing escapes into the host
    }
    return true;
}

template <> int32_t MpGuiPin<pmi::WideString>::getDatatype() const { return GuiPinText; }
template <> int32_t MpGuiPin<pmi::WideString>::getRawSize() const { return static_cast<int32_t>(value_.size() * 2); }
template <> const void* MpGuiPin<pmi::WideString>::getRawData() const { return value_.data(); }

// Instantiates the four pin types here, matching the extern declarations in the header, so other
// files use these instead of instantiating their own.
template class MpGuiPin<float>;
template class MpGuiPin<int32_t>;
template class MpGuiPin<bool>;
template class MpGuiPin<pmi::WideString>;

// ---- StringGuiPin ------------------------------------------------------------------------

const pmi::WideString& StringGuiPin::operator=(const std::string& utf8)
{
    pmi::WideString decoded;
    try {
        decoded = TextPinUtf8Converter::instance().fromBytes(utf8);
    } catch (const std::bad_alloc&) {
        return value_; // no exception escapes from an assignment
    }
    // Assigns through the WideString operator=, which stores and sends the value only when it
    // differs.
    return *this = decoded;
}

std::string StringGuiPin::getValueUtf8() const
{
    // getValue is used so that the registration check runs in checking builds.
    return TextPinUtf8Converter::instance().toBytes(getValue());
}

const TextPinUtf8Converter& TextPinUtf8Converter::instance()
{
    // Created on first use; the language makes the creation thread-safe, and the object is
    // destroyed when the module is unloaded.
    static const TextPinUtf8Converter converter;
    return converter;
}

std::string TextPinUtf8Converter::toBytes(const pmi::WideString& text) const
{
    std::string out;
    // Reserves one byte per code unit, which is exactly enough for all-ASCII text; longer output
    // grows as needed.
    out.reserve(text.size());
    for (const pmi::WideChar c : text) {
        // Going through uint16_t keeps a code unit such as 0xE9 at 0xE9, whatever the signedness
        // of WideChar.
        const auto u = static_cast<uint32_t>(static_cast<uint16_t>(c));
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            // Example: U+00E9 gives the bytes 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            // Example: U+20AC gives the bytes 0xE2 0x82 0xAC.
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

pmi::WideString TextPinUtf8Converter::fromBytes(const std::string& bytes) const
{
    return pmi_sdk::utf8ToWide(bytes);
}

} // namespace pmi_gui
