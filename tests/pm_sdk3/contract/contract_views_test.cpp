// The binary contract is declared twice, independently: the host's own view (host/abi, which
// never includes the framework) and the framework's (pm_sdk3/contract). This test holds the
// two together so that neither can drift: every identifier byte for byte, every record's size
// and field offsets, and the slot of every operation in its interface's table. Both views live
// in namespaces of their own (pmhost::abi; pmi, pmi_gui_api), so one translation unit takes
// both.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "abi/audio.h"
#include "abi/core.h"
#include "abi/drawing.h"
#include "abi/gui.h"
#include "Drawing_api.h"
#include "mp_api.h"
#include "mp_api_audio.h"
#include "mp_api_gui.h"
#include "mp_pin_types.h"
#if defined(_WIN32)
#include "abi/gui_windows.h"
#include "mp_api_gui_windows.h"
#endif

namespace host = pmhost::abi;
namespace fw = pmi;
namespace fwgui = pmi_gui_api;

namespace {

// The place of a virtual operation in its interface's table, from the pointer to it: with the
// C++ ABI both toolchains here use (Linux and MinGW alike), a pointer to a virtual member holds
// one more than the operation's byte offset in the table.
template <typename Member>
std::ptrdiff_t slotOf(Member member)
{
    // The common C++ ABI stores a pointer to a member function as two words: a function address or
    // table offset, then an adjustment for this. The assert keeps the memcpy below from reading
    // any other layout.
    static_assert(sizeof(Member) == 2 * sizeof(void*), "a pointer to member of the common C++ ABI");
    // Mirrors those two words so they can be inspected without relying on the compiler's internal
    // representation.
    struct {
        // For a virtual operation this is odd, one more than its byte offset in the table.
        // Otherwise it is the function's address.
        uintptr_t pointer;
        // Added to this before the call. It is nonzero when the operation is reached through a
        // base placed at a nonzero offset.
        ptrdiff_t adjustment;
    } raw;
    // The member pointer's bytes are copied out, because its representation can't be read through
    // the pointer-to-member type itself.
    std::memcpy(&raw, &member, sizeof raw);
    // An even first word is a plain function address, not a table entry. A nonzero adjustment
    // means the operation belongs to a secondary base's table.
    if ((raw.pointer & 1) == 0 || raw.adjustment != 0)
        return -1; // not a virtual operation of the interface's first table
    // Removes the marker and divides the byte offset by the entry size. On a 64-bit build, slot 3
    // is offset 24, stored as 25, and (25 - 1) / 8 = 3. The -1 above never equals a documented
    // slot, so both expectations fail for such an entry.
    return static_cast<std::ptrdiff_t>((raw.pointer - 1) / sizeof(void*));
}

// One operation checked in both views, with a readable name for failure messages and the slot that
// each view yields.
struct Slot {
    const char* name;
    // Slot from the host's declaration, or -1 when the member pointer is not a plain virtual one.
    std::ptrdiff_t hostSlot;
    // Slot from the framework's declaration, found the same way.
    std::ptrdiff_t frameworkSlot;
    std::ptrdiff_t documented; // the slot the contract gives it
};

// Builds a Slot from a host member, whose interface is looked up in host::, and a fully qualified
// framework member. The name is stringized from the host side. The two member names may differ, as
// slot6 and reservedSlot6 do, because only the position has to agree.
#define PM_SLOT(hostInterface, hostName, frameworkInterface, frameworkName, index)                              \
    Slot                                                                                                        \
    {                                                                                                           \
        #hostInterface "::" #hostName, slotOf(&host::hostInterface::hostName),                                  \
            slotOf(&frameworkInterface::frameworkName), index                                                   \
    }

// Slots 0 to 2 hold IMpUnknown's three operations, so every other interface's own operations
// listed here sit at 3 or later.
TEST(ContractViews, EveryOperationSitsInTheSameSlotInBothViews)
{
    // Entries pair by position, not by name. For example, the host's IPmGraphicsComposited::paint
    // sits where the framework declares extension3. Reserved and extension slots are checked too,
    // so an operation added or dropped before them shows up as a moved position.
    const std::vector<Slot> slots = {
        PM_SLOT(IMpUnknown, queryInterface, fw::IMpUnknown, queryInterface, 0),
        PM_SLOT(IMpUnknown, addRef, fw::IMpUnknown, addRef, 1),
        PM_SLOT(IMpUnknown, release, fw::IMpUnknown, release, 2),
        PM_SLOT(IMpFactory, createAndAttach, fw::IMpFactory, createAndAttach, 3),
        PM_SLOT(IMpFactory, getKitInfo, fw::IMpFactory, getKitInfo, 4),
        PM_SLOT(IMpFactory2, create, fw::IMpFactory2, create, 5),
        PM_SLOT(IString, setText, fw::IString, setText, 3),
        PM_SLOT(IString, textSize, fw::IString, textSize, 4),
        PM_SLOT(IString, textData, fw::IString, textData, 5),
        PM_SLOT(IMpLegacyInitialization, setHost, fw::IMpLegacyInitialization, setHost, 3),
        // Processors and their host.
        PM_SLOT(IMpPlugin, open, fw::IMpPlugin, open, 3),
        PM_SLOT(IMpPlugin, attachBuffer, fw::IMpPlugin, attachBuffer, 4),
        PM_SLOT(IMpPlugin, process, fw::IMpPlugin, process, 5),
        PM_SLOT(IMpPlugin, acceptMessage, fw::IMpPlugin, acceptMessage, 6),
        PM_SLOT(IMpPlugin2, setHost, fw::IMpPlugin2, setHost, 3),
        PM_SLOT(IMpPlugin2, open, fw::IMpPlugin2, open, 4),
        PM_SLOT(IMpPlugin2, attachBuffer, fw::IMpPlugin2, attachBuffer, 5),
        PM_SLOT(IMpPlugin2, process, fw::IMpPlugin2, process, 6),
        PM_SLOT(IMpPlugin2, acceptMessage, fw::IMpPlugin2, acceptMessage, 7),
        PM_SLOT(IMpHostAudio, setPinValue, fw::IMpHostAudio, setPinValue, 3),
        PM_SLOT(IMpHostAudio, setPinStreaming, fw::IMpHostAudio, setPinStreaming, 4),
        PM_SLOT(IMpHostAudio, requestSleep, fw::IMpHostAudio, requestSleep, 5),
        PM_SLOT(IMpHostAudio, slot6, fw::IMpHostAudio, reservedSlot6, 6),
        PM_SLOT(IMpHostAudio, getSleepCountdown, fw::IMpHostAudio, getSleepCountdown, 7),
        PM_SLOT(IMpHostAudio, slot8, fw::IMpHostAudio, reservedSlot8, 8),
        PM_SLOT(IMpHostAudio, slot16, fw::IMpHostAudio, reservedSlot16, 16),
        PM_SLOT(IMpHostAudio, lookupNameWide, fw::IMpHostAudio, lookupNameWide, 17),
        PM_SLOT(IMpHostLookup, lookupName, fw::IMpHostLookup, lookupName, 3),
        PM_SLOT(IMpHostLookup, openNamed, fw::IMpHostLookup, openNamed, 4),
        // Panels and their host.
        PM_SLOT(IMpUserInterface, initialize, fw::IMpUserInterface, initialize, 3),
        PM_SLOT(IMpUserInterface, setPin, fw::IMpUserInterface, setPin, 4),
        PM_SLOT(IMpUserInterface, notifyPin, fw::IMpUserInterface, notifyPin, 5),
        PM_SLOT(IMpUserInterface, extension6, fw::IMpUserInterface, extension6, 6),
        PM_SLOT(IMpUserInterface, extension7, fw::IMpUserInterface, extension7, 7),
        PM_SLOT(IMpUserInterface, extension8, fw::IMpUserInterface, extension8, 8),
        PM_SLOT(IMpUserInterface2, setHost, fw::IMpUserInterface2, setHost, 3),
        PM_SLOT(IMpUserInterface2, initialize, fw::IMpUserInterface2, initialize, 4),
        PM_SLOT(IMpUserInterface2, setPin, fw::IMpUserInterface2, setPin, 5),
        PM_SLOT(IMpUserInterface2, extension6, fw::IMpUserInterface2, extension6, 6),
        PM_SLOT(IMpUserInterface2, extension7, fw::IMpUserInterface2, extension7, 7),
        PM_SLOT(IMpUserInterface2, extension8, fw::IMpUserInterface2, extension8, 8),
        PM_SLOT(IMpUserInterface2, extension9, fw::IMpUserInterface2, extension9, 9),
        PM_SLOT(IMpUserInterface2B, notifyPin, fw::IMpUserInterface2B, notifyPin, 10),
        PM_SLOT(IMpHostGui, pinTransmit, fw::IMpHostGui, pinTransmit, 3),
        PM_SLOT(IMpHostGuiLegacy, pinTransmit, fw::IMpHostGuiLegacy, pinTransmit, 3),
        PM_SLOT(IMpGraphics, measure, fwgui::IMpGraphics, measure, 3),
        PM_SLOT(IMpGraphics, arrange, fwgui::IMpGraphics, arrange, 4),
        PM_SLOT(IMpGraphics, render, fwgui::IMpGraphics, render, 5),
        PM_SLOT(IMpGraphics, onPointerDown, fwgui::IMpGraphics, onPointerDown, 6),
        PM_SLOT(IMpGraphics, onPointerMove, fwgui::IMpGraphics, onPointerMove, 7),
        PM_SLOT(IMpGraphics, onPointerUp, fwgui::IMpGraphics, onPointerUp, 8),
        PM_SLOT(IMpGraphics2, hitTest, fwgui::IMpGraphics2, hitTest, 9),
        PM_SLOT(IMpGraphics2, extension10, fwgui::IMpGraphics2, extension10, 10),
        PM_SLOT(IMpGraphics3, hitTest2, fwgui::IMpGraphics3, hitTest2, 11),
        PM_SLOT(IMpGraphics3, extension12, fwgui::IMpGraphics3, extension12, 12),
        PM_SLOT(IMpGraphics4, onHover, fwgui::IMpGraphics4, onHover, 13),
        PM_SLOT(IMpGraphics4, getLayoutRect, fwgui::IMpGraphics4, getLayoutRect, 14),
        PM_SLOT(IMpHostGraphics, unusedSlot3, fwgui::IMpHostGraphics, reservedSlot3, 3),
        PM_SLOT(IMpHostGraphics, invalidateRect, fwgui::IMpHostGraphics, invalidateRect, 5),
        PM_SLOT(IMpHostGraphics, setCapture, fwgui::IMpHostGraphics, setCapture, 7),
        PM_SLOT(IMpHostGraphics, getCapture, fwgui::IMpHostGraphics, getCapture, 8),
        PM_SLOT(IMpHostGraphics, releaseCapture, fwgui::IMpHostGraphics, releaseCapture, 9),
        // Drawing.
        PM_SLOT(IMpDrawingTextFormat, setTextAlignment, fwgui::IMpDrawingTextFormat, setTextAlignment, 3),
        PM_SLOT(IMpDrawingTextFormat, setParagraphAlignment, fwgui::IMpDrawingTextFormat, setParagraphAlignment, 4),
        PM_SLOT(IMpDrawingPathSink, beginFigure, fwgui::IMpDrawingPathSink, beginFigure, 3),
        PM_SLOT(IMpDrawingPathSink, endFigure, fwgui::IMpDrawingPathSink, endFigure, 6),
        PM_SLOT(IMpDrawingPathSink, close, fwgui::IMpDrawingPathSink, close, 7),
        PM_SLOT(IMpDrawingPathSink, addLine, fwgui::IMpDrawingPathSink, addLine, 8),
        PM_SLOT(IMpDrawingPathSink, addArc, fwgui::IMpDrawingPathSink, addArc, 12),
        PM_SLOT(IMpDrawingPath, openSink, fwgui::IMpDrawingPath, openSink, 4),
        PM_SLOT(IMpDrawingFactory, createPathGeometry, fwgui::IMpDrawingFactory, createPathGeometry, 3),
        PM_SLOT(IMpDrawingFactory, createTextFormat, fwgui::IMpDrawingFactory, createTextFormat, 4),
        PM_SLOT(IMpDrawingContext, getFactory, fwgui::IMpDrawingContext, getFactory, 3),
        PM_SLOT(IMpDrawingContext, createSolidColorBrush, fwgui::IMpDrawingContext, createSolidColorBrush, 5),
        PM_SLOT(IMpDrawingContext, createGradientStopCollection, fwgui::IMpDrawingContext,
                createGradientStopCollection, 6),
        PM_SLOT(IMpDrawingContext, createLinearGradientBrush, fwgui::IMpDrawingContext, createLinearGradientBrush, 7),
        PM_SLOT(IMpDrawingContext, fillEllipse, fwgui::IMpDrawingContext, fillEllipse, 15),
        PM_SLOT(IMpDrawingContext, fillGeometry, fwgui::IMpDrawingContext, fillGeometry, 17),
        PM_SLOT(IMpDrawingContext, drawText, fwgui::IMpDrawingContext, drawText, 19),
#if defined(_WIN32)
        PM_SLOT(IMpGraphicsWinGdi, measure, fwgui::IMpGraphicsWinGdi, measure, 3),
        PM_SLOT(IMpGraphicsWinGdi, arrange, fwgui::IMpGraphicsWinGdi, arrange, 4),
        PM_SLOT(IMpGraphicsWinGdi, createPanelWindow, fwgui::IMpGraphicsWinGdi, createPanelWindow, 5),
        PM_SLOT(IMpGraphicsWinGdi, destroyPanelWindow, fwgui::IMpGraphicsWinGdi, destroyPanelWindow, 6),
        PM_SLOT(IPmGraphicsComposited, paint, fwgui::IPmGraphicsComposited, extension3, 3),
        PM_SLOT(IPmGraphicsComposited, measure, fwgui::IPmGraphicsComposited, measure, 4),
        PM_SLOT(IPmGraphicsComposited, arrange, fwgui::IPmGraphicsComposited, arrange, 5),
        PM_SLOT(IPmGraphicsComposited, pointerUp, fwgui::IPmGraphicsComposited, extension10, 10),
        PM_SLOT(IPmHostComposited, capturePointer, fwgui::IPmHostComposited, operation3, 3),
        PM_SLOT(IPmHostComposited, repaint, fwgui::IPmHostComposited, operation6, 6),
#endif
    };
    // Each view is compared with the documented slot separately. A failure therefore says which
    // view drifted, and a shift made the same way in both views still fails, which comparing the
    // two views with each other would miss.
    for (const Slot& s : slots) {
        EXPECT_EQ(s.hostSlot, s.documented) << s.name << " in the host's view";
        EXPECT_EQ(s.frameworkSlot, s.documented) << s.name << " in the framework's view";
    }
}

// One interface identifier as each view declares it, with its name for failure messages.
struct Identifier {
    const char* name;
    // The host's identifier, whose 16 bytes are read through its bytes member.
    host::Guid hostView;
    // The framework's identifier, compared as raw memory against the host's bytes.
    fw::MpGuid frameworkView;
};

// Besides matching byte for byte, the host's identifiers must all differ from one another.
TEST(ContractViews, EveryIdentifierHasTheSameBytesInBothViews)
{
    const std::vector<Identifier> identifiers = {
        {"IMpUnknown", host::kIMpUnknown, fw::IID_IMpUnknown},
        {"IMpFactory", host::kIMpFactory, fw::IID_IMpFactory},
        {"IMpFactory2", host::kIMpFactory2, fw::IID_IMpFactory2},
        {"IString", host::kIString, fw::IID_IString},
        {"IMpLegacyInitialization", host::kIMpLegacyInitialization, fw::IID_IMpLegacyInitialization},
        {"IMpPlugin", host::kIMpPlugin, fw::IID_IMpPlugin},
        {"IMpPlugin2", host::kIMpPlugin2, fw::IID_IMpPlugin2},
        {"IMpHostAudio", host::kIMpHostAudio, fw::IID_IMpHostAudio},
        {"IMpHostAudioExtra", host::kIMpHostAudioExtra, fw::IID_IMpHostAudioExtra},
        {"IMpHostLookup", host::kIMpHostLookup, fw::IID_IMpHostLookup},
        {"IMpHostNamedObject", host::kIMpHostNamedObject, fw::IID_IMpHostNamedObject},
        {"IMpUserInterface", host::kIMpUserInterface, fw::IID_IMpUserInterface},
        {"IMpUserInterface2", host::kIMpUserInterface2, fw::IID_IMpUserInterface2},
        {"IMpUserInterface2B", host::kIMpUserInterface2B, fw::IID_IMpUserInterface2B},
        {"IMpGraphics", host::kIMpGraphics, fw::IID_IMpGraphics},
        {"IMpGraphics2", host::kIMpGraphics2, fw::IID_IMpGraphics2},
        {"IMpGraphics3", host::kIMpGraphics3, fw::IID_IMpGraphics3},
        {"IMpGraphics4", host::kIMpGraphics4, fw::IID_IMpGraphics4},
        {"IMpHostGui", host::kIMpHostGui, fw::IID_IMpHostGui},
        {"IMpHostGuiLegacy", host::kIMpHostGuiLegacy, fw::IID_IMpHostGuiLegacy},
        {"IMpHostGraphics", host::kIMpHostGraphics, fw::IID_IMpHostGraphics},
        {"IMpDrawingContext", host::kIMpDrawingContext, fw::IID_IMpDrawingContext},
#if defined(_WIN32)
        {"IMpGraphicsWinGdi", host::kIMpGraphicsWinGdi, fw::IID_IMpGraphicsWinGdi},
        {"IPmGraphicsComposited", host::kIPmGraphicsComposited, fw::IID_IPmGraphicsComposited},
        {"IMpHostWinGdi", host::kIMpHostWinGdi, fw::IID_IMpHostWinGdi},
        {"IPmHostWindowsGfx", host::kIPmHostWindowsGfx, fw::IID_IPmHostWindowsGfx},
        {"IPmHostComposited", host::kIPmHostComposited, fw::IID_IPmHostComposited},
#endif
    };
    // The framework identifier is compared as raw memory, so both types must at least have the
    // same size.
    static_assert(sizeof(host::Guid) == sizeof(fw::MpGuid));
    // Each identifier is compared with those before it, so every pair is checked once: n(n-1)/2
    // comparisons, which is 231 for 22 entries and 351 for the 27 on Windows. Only host values are
    // compared with each other. Since each already equals its framework twin, distinct host values
    // also mean distinct framework values.
    for (size_t i = 0; i < identifiers.size(); ++i) {
        const Identifier& id = identifiers[i];
        // On a mismatch, the message shows the host's identifier in text form through
        // host::toString.
        EXPECT_EQ(std::memcmp(id.hostView.bytes, &id.frameworkView, 16), 0)
            << id.name << ": the host has " << host::toString(id.hostView);
        // And no two interfaces share one.
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(id.hostView == identifiers[j].hostView) << id.name << " and " << identifiers[j].name;
    }
}

// One size or offset as each view computes it, with a name for the failure message.
struct Layout {
    const char* name;
    size_t hostValue;
    size_t frameworkValue;
};

// The size of a record in each view. The host record is named without its namespace, which the
// macro adds.
#define PM_SIZE(hostRecord, frameworkRecord) Layout{"sizeof " #hostRecord, sizeof(host::hostRecord), sizeof(frameworkRecord)}
// The offset of a field in each view. The field names may differ, as ArcSegment's radii and size
// do, because only the byte position is checked.
#define PM_OFFSET(hostRecord, hostField, frameworkRecord, frameworkField)                                      \
    Layout                                                                                                     \
    {                                                                                                          \
        #hostRecord "::" #hostField, offsetof(host::hostRecord, hostField), offsetof(frameworkRecord, frameworkField) \
    }

TEST(ContractViews, EveryRecordHasTheSameSizeAndOffsetsInBothViews)
{
    // Sizes catch fields that are added or removed. Offsets catch fields that are reordered or
    // resized within the same total, which is why each of IntRect's four fields is checked
    // separately.
    const std::vector<Layout> layouts = {
        PM_SIZE(Guid, fw::MpGuid),
        PM_SIZE(BlockEvent, fw::MpBlockEvent),
        PM_OFFSET(BlockEvent, time, fw::MpBlockEvent, time),
        PM_OFFSET(BlockEvent, kind, fw::MpBlockEvent, kind),
        PM_OFFSET(BlockEvent, pinIndex, fw::MpBlockEvent, pinIndex),
        PM_OFFSET(BlockEvent, size, fw::MpBlockEvent, size),
        PM_OFFSET(BlockEvent, inlineData, fw::MpBlockEvent, inlineData),
        PM_OFFSET(BlockEvent, data, fw::MpBlockEvent, data),
        PM_OFFSET(BlockEvent, next, fw::MpBlockEvent, next),
        PM_SIZE(Point, fwgui::Point),
        PM_OFFSET(Point, y, fwgui::Point, y),
        PM_SIZE(Size, fwgui::Size),
        PM_OFFSET(Size, height, fwgui::Size, height),
        PM_SIZE(Rect, fwgui::Rect),
        PM_OFFSET(Rect, top, fwgui::Rect, top),
        PM_OFFSET(Rect, right, fwgui::Rect, right),
        PM_OFFSET(Rect, bottom, fwgui::Rect, bottom),
        PM_SIZE(Color, fwgui::Color),
        PM_SIZE(Ellipse, fwgui::Ellipse),
        PM_OFFSET(Ellipse, radiusX, fwgui::Ellipse, radiusX),
        PM_OFFSET(Ellipse, radiusY, fwgui::Ellipse, radiusY),
        PM_SIZE(ArcSegment, fwgui::ArcSegment),
        PM_OFFSET(ArcSegment, radii, fwgui::ArcSegment, size),
        PM_OFFSET(ArcSegment, rotationDegrees, fwgui::ArcSegment, rotationAngle),
        PM_OFFSET(ArcSegment, sweepDirection, fwgui::ArcSegment, sweepDirection),
        PM_OFFSET(ArcSegment, arcSize, fwgui::ArcSegment, arcSize),
        PM_SIZE(GradientStop, fwgui::GradientStop),
        PM_OFFSET(GradientStop, color, fwgui::GradientStop, color),
        PM_SIZE(Matrix3x2, fwgui::Matrix3x2),
        PM_OFFSET(Matrix3x2, m22, fwgui::Matrix3x2, m22),
        PM_OFFSET(Matrix3x2, dy, fwgui::Matrix3x2, dy),
        PM_SIZE(BrushProperties, fwgui::BrushProperties),
        PM_OFFSET(BrushProperties, transform, fwgui::BrushProperties, transform),
        PM_SIZE(LinearGradientBrushProperties, fwgui::LinearGradientBrushProperties),
        PM_OFFSET(LinearGradientBrushProperties, end, fwgui::LinearGradientBrushProperties, endPoint),
#if defined(_WIN32)
        PM_SIZE(IntSize, fwgui::IntSize),
        PM_SIZE(IntPoint, fwgui::IntPoint),
        PM_SIZE(IntRect, fwgui::IntRect),
        PM_OFFSET(IntRect, top, fwgui::IntRect, top),
        PM_OFFSET(IntRect, bottom, fwgui::IntRect, bottom),
        PM_OFFSET(IntRect, left, fwgui::IntRect, left),
        PM_OFFSET(IntRect, right, fwgui::IntRect, right),
#endif
    };
    // Every entry is checked and reports its own name, so several drifts all show up in one run.
    for (const Layout& l : layouts)
        EXPECT_EQ(l.hostValue, l.frameworkValue) << l.name;
}

// A constant renumbered in one view alone still compiles, so only these value comparisons catch
// it.
TEST(ContractViews, CodesKindsAndPinTypesAgree)
{
    // Result codes returned across the boundary.
    EXPECT_EQ(host::kOk, fw::MP_OK);
    EXPECT_EQ(host::kFail, fw::MP_FAIL);
    EXPECT_EQ(host::kNotSupported, fw::MP_NOSUPPORT);
    // Event kinds. The framework side builds MpBlockEvent with these, as in setting kind to
    // MP_EVENT_PIN_VALUE.
    EXPECT_EQ(host::kEventPinValue, fw::MP_EVENT_PIN_VALUE);
    EXPECT_EQ(host::kEventStreamingStart, fw::MP_EVENT_STREAMING_START);
    EXPECT_EQ(host::kEventStreamingStop, fw::MP_EVENT_STREAMING_STOP);
    EXPECT_EQ(host::kEventPinMessage, fw::MP_EVENT_PIN_MESSAGE);
    EXPECT_EQ(host::kEventStart, fw::MP_EVENT_START);
    // Pin data types. The framework's templated pins take these as arguments, as
    // MpControlPin<bool, MP_DIR_IN, MP_DT_BOOL> does.
    EXPECT_EQ(host::pin_type::text, fw::MP_DT_TEXT);
    EXPECT_EQ(host::pin_type::midi, fw::MP_DT_MIDI);
    EXPECT_EQ(host::pin_type::boolean, fw::MP_DT_BOOL);
    EXPECT_EQ(host::pin_type::audio, fw::MP_DT_AUDIO);
    EXPECT_EQ(host::pin_type::float32, fw::MP_DT_FLOAT32);
    EXPECT_EQ(host::pin_type::int32, fw::MP_DT_INT32);
    // Pin directions, also taken as template arguments by the framework's pins.
    EXPECT_EQ(host::pin_direction::in, fw::MP_DIR_IN);
    EXPECT_EQ(host::pin_direction::out, fw::MP_DIR_OUT);
}

} // namespace
