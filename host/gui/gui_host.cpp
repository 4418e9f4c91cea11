/*
 * Records what a panel asks of its host's GUI services and answers its interface queries. The
 * three service parts forward queryInterface, addRef and release to one owner, so references taken
 * through any part are counted in one place. Each pinTransmit, repaint and capture call is
 * appended to the owner's records. The wire helpers build the byte forms that setPin takes, and
 * PinTransmission reads them back.
 */
#include "gui/gui_host.h"

#include <cstring>

namespace pmhost {

namespace {

template <typename T>
std::vector<uint8_t> bytesOf(const T& value)
{
    // The bytes are copied in the machine's own byte order, with no swapping: a float or int32
    // gives 4 bytes.
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

} // namespace

std::vector<uint8_t> wireFloat(float value)
{
    return bytesOf(value);
}

std::vector<uint8_t> wireBool(bool value)
{
    return {static_cast<uint8_t>(value ? 1 : 0)};
}

std::vector<uint8_t> wireInt32(int32_t value)
{
    return bytesOf(value);
}

std::vector<uint8_t> wireText(const std::u16string& text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t unit : text) {
        // Each code unit is written low byte first whatever the machine, so u"A" (0x0041) becomes
        // 41 00, which is 2 bytes per unit.
        bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
    return bytes;
}

std::optional<float> PinTransmission::asFloat() const
{
    if (bytes.size() != 4)
        return std::nullopt;
    float value;
    std::memcpy(&value, bytes.data(), 4);
    return value;
}

std::optional<bool> PinTransmission::asBool() const
{
    // Only 0 or 1 reads as a bool; a single byte of 2 gives nothing.
    if (bytes.size() != 1 || bytes[0] > 1)
        return std::nullopt;
    return bytes[0] == 1;
}

std::optional<std::u16string> PinTransmission::asText() const
{
    // The reported size must equal the copied byte count. So size 4 with null data (bytes empty)
    // is rejected, while size 0 reads as empty text.
    if (bytes.size() % 2 != 0 || size != static_cast<int32_t>(bytes.size()))
        return std::nullopt;
    std::u16string text;
    for (size_t i = 0; i < bytes.size(); i += 2)
        text.push_back(static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8));
    return text;
}

GuiHost::GuiHost(GuiHostOffers offers) : offers_(offers) {}

abi::IMpUnknown* GuiHost::object()
{
    return &gui_;
}

void GuiHost::offer(const abi::Guid& iid, abi::IMpUnknown* part)
{
    offered_.emplace_back(iid, part);
}

void GuiHost::clearRecords()
{
    transmissions_.clear();
    invalidations_.clear();
    queries_.clear();
    setCaptureCalls_ = releaseCaptureCalls_ = getCaptureCalls_ = unusedSlotCalls_ = 0;
}

int32_t GuiHost::query(const abi::Guid& iid, void** out)
{
    queries_.push_back(iid);
    abi::IMpUnknown* part = nullptr;
    // The unknown identifier is answered with the gui part whatever the offers say.
    if (iid == abi::kIMpUnknown)
        part = &gui_;
    else if (iid == abi::kIMpHostGui && offers_.gui)
        part = &gui_;
    else if (iid == abi::kIMpHostGuiLegacy && offers_.legacy)
        part = &legacy_;
    else if (iid == abi::kIMpHostGraphics && offers_.graphics)
        part = &graphics_;
    // Offered parts are searched only when no built-in part answered, and the earliest offer wins.
    // A built-in identifier left out of the offers can still be answered by an offered part.
    for (const auto& [offeredIid, offeredPart] : offered_) {
        if (!part && offeredIid == iid)
            part = offeredPart;
    }
    // With a null out the query is still recorded, but no reference is taken.
    if (!out)
        return abi::kFail;
    *out = part;
    if (!part)
        return abi::kNotSupported;
    // One reference is counted here for whichever part is handed out, offered ones included.
    addRef();
    return abi::kOk;
}

int32_t GuiHost::record(PinChannel channel, int32_t pinId, int32_t size, const void* data, int32_t voice)
{
    PinTransmission t;
    t.pinId = pinId;
    t.size = size;
    t.voice = voice;
    t.channel = channel;
    // Bytes are copied only for a positive size with data, and size is kept as given, so asText
    // can tell a missing payload from an empty one.
    if (size > 0 && data) {
        const auto* p = static_cast<const uint8_t*>(data);
        t.bytes.assign(p, p + size);
    }
    transmissions_.push_back(std::move(t));
    return abi::kOk;
}

int32_t GuiHost::unusedSlot()
{
    ++unusedSlotCalls_;
    return abi::kFail;
}

int32_t GuiHost::GraphicsPart::invalidateRect(const abi::Rect* area)
{
    owner_.invalidations_.push_back(area ? std::optional<abi::Rect>(*area) : std::nullopt);
    return abi::kOk;
}

int32_t GuiHost::GraphicsPart::setCapture()
{
    ++owner_.setCaptureCalls_;
    // The capture calls only set the flag and count; nothing else is captured.
    owner_.captured_ = true;
    return abi::kOk;
}

int32_t GuiHost::GraphicsPart::getCapture(int32_t* returnValue)
{
    ++owner_.getCaptureCalls_;
    // The call is counted even when returnValue is null and the call fails.
    if (!returnValue)
        return abi::kFail;
    *returnValue = owner_.captured_ ? 1 : 0;
    return abi::kOk;
}

int32_t GuiHost::GraphicsPart::releaseCapture()
{
    ++owner_.releaseCaptureCalls_;
    owner_.captured_ = false;
    return abi::kOk;
}

} // namespace pmhost
