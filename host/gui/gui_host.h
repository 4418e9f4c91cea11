#pragma once
// The host's GUI services for one panel: IMpHostGui, IMpHostGuiLegacy and IMpHostGraphics in one
// host object. Everything the panel asks of them is recorded for the caller to read back: the
// pin values it sends (with their bytes), the repaints it asks for, and the pointer capture.
//
// Threads: the panel calls these services on the host's user-interface thread, the thread
// that drives the panel; the recorded state is read on that thread too.
// Ownership: the GuiHost belongs to its creator and must outlive the panels it serves. The
// references panels take on it are counted (references()) but never delete it.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "abi/gui.h"

namespace pmhost {

// Which service a value came through.
enum class PinChannel { Gui, Legacy };

// One pinTransmit call.
struct PinTransmission {
    int32_t pinId = 0;
    int32_t size = 0;            // as the panel gave it
    int32_t voice = 0;
    std::vector<uint8_t> bytes;  // a copy of the value; empty when size < 1 or data was null
    PinChannel channel = PinChannel::Gui;

    // The value read in the wire form of a float (4 bytes), bool (1 byte) or text (UTF-16 code
    // units) pin; nothing when the bytes do not have that form.
    std::optional<float> asFloat() const;
    std::optional<bool> asBool() const;
    std::optional<std::u16string> asText() const;
};

// Wire values of panel pins, as a host delivers them with setPin.
std::vector<uint8_t> wireFloat(float value);
std::vector<uint8_t> wireBool(bool value);
std::vector<uint8_t> wireInt32(int32_t value);
std::vector<uint8_t> wireText(const std::u16string& text);

// Which services the host object answers for; a test can leave some out.
struct GuiHostOffers {
    bool gui = true;
    bool legacy = true;
    bool graphics = true;
};

class GuiHost {
public:
    explicit GuiHost(GuiHostOffers offers = {});
    GuiHost(const GuiHost&) = delete;
    GuiHost& operator=(const GuiHost&) = delete;

    // The host object handed to a panel's setHost (or to the factory's createAndAttach).
    abi::IMpUnknown* object();

    // Answers `iid` with `part` from now on, for services beyond the three above. The part
    // stays owned by the caller and must outlive the panels served; it forwards its IMpUnknown
    // slots to object(), so that its references are counted here.
    void offer(const abi::Guid& iid, abi::IMpUnknown* part);

    // Every pinTransmit, in order.
    const std::vector<PinTransmission>& transmissions() const { return transmissions_; }
    // The transmissions so far, handed over and forgotten (the other records stay).
    std::vector<PinTransmission> takeTransmissions() { return std::exchange(transmissions_, {}); }
    // Every invalidateRect, in order: the area, or nothing for the whole panel.
    const std::vector<std::optional<abi::Rect>>& invalidations() const { return invalidations_; }
    // Whether the panel holds the pointer capture. A test may change it, as a host does when
    // the capture is lost.
    bool captured() const { return captured_; }
    void setCaptured(bool captured) { captured_ = captured; }
    int setCaptureCalls() const { return setCaptureCalls_; }
    int releaseCaptureCalls() const { return releaseCaptureCalls_; }
    int getCaptureCalls() const { return getCaptureCalls_; }
    // The identifiers the host object was asked for, in order.
    const std::vector<abi::Guid>& queries() const { return queries_; }
    // References taken on the host object and not given back.
    int32_t references() const { return references_; }
    // Calls of IMpHostGraphics slots that are not offered to panels.
    int unusedSlotCalls() const { return unusedSlotCalls_; }

    // Forgets the transmissions, invalidations and call counts (not the capture or references).
    void clearRecords();

private:
    class GuiPart : public abi::IMpHostGui {
    public:
        explicit GuiPart(GuiHost& owner) : owner_(owner) {}
        int32_t queryInterface(const abi::Guid& iid, void** out) override { return owner_.query(iid, out); }
        int32_t addRef() override { return owner_.addRef(); }
        int32_t release() override { return owner_.release(); }
        int32_t pinTransmit(int32_t pinId, int32_t size, const void* data, int32_t voice) override
        {
            return owner_.record(PinChannel::Gui, pinId, size, data, voice);
        }

    private:
        GuiHost& owner_;
    };
    class LegacyPart : public abi::IMpHostGuiLegacy {
    public:
        explicit LegacyPart(GuiHost& owner) : owner_(owner) {}
        int32_t queryInterface(const abi::Guid& iid, void** out) override { return owner_.query(iid, out); }
        int32_t addRef() override { return owner_.addRef(); }
        int32_t release() override { return owner_.release(); }
        int32_t pinTransmit(int32_t pinId, int32_t size, const void* data, int32_t voice) override
        {
            return owner_.record(PinChannel::Legacy, pinId, size, data, voice);
        }

    private:
        GuiHost& owner_;
    };
    class GraphicsPart : public abi::IMpHostGraphics {
    public:
        explicit GraphicsPart(GuiHost& owner) : owner_(owner) {}
        int32_t queryInterface(const abi::Guid& iid, void** out) override { return owner_.query(iid, out); }
        int32_t addRef() override { return owner_.addRef(); }
        int32_t release() override { return owner_.release(); }
        int32_t unusedSlot3() override { return owner_.unusedSlot(); }
        int32_t unusedSlot4() override { return owner_.unusedSlot(); }
        int32_t invalidateRect(const abi::Rect* area) override;
        int32_t unusedSlot6() override { return owner_.unusedSlot(); }
        int32_t setCapture() override;
        int32_t getCapture(int32_t* returnValue) override;
        int32_t releaseCapture() override;

    private:
        GuiHost& owner_;
    };

    int32_t query(const abi::Guid& iid, void** out);
    int32_t addRef() { return ++references_; }
    int32_t release() { return --references_; }
    int32_t record(PinChannel channel, int32_t pinId, int32_t size, const void* data, int32_t voice);
    int32_t unusedSlot();

    GuiHostOffers offers_;
    GuiPart gui_{*this};
    LegacyPart legacy_{*this};
    GraphicsPart graphics_{*this};
    std::vector<std::pair<abi::Guid, abi::IMpUnknown*>> offered_;

    std::vector<PinTransmission> transmissions_;
    std::vector<std::optional<abi::Rect>> invalidations_;
    std::vector<abi::Guid> queries_;
    bool captured_ = false;
    int setCaptureCalls_ = 0;
    int releaseCaptureCalls_ = 0;
    int getCaptureCalls_ = 0;
    int unusedSlotCalls_ = 0;
    int32_t references_ = 0;
};

} // namespace pmhost
