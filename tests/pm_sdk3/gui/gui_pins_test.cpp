// Panel pins through the host: id numbering, setPin versus notifyPin, the rules by which a
// delivered value is stored, the wire values sent back, and the text pins' UTF-8 forms.

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

#include "gui_kit.h"

using namespace pmhost;
using namespace guitest;
using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// Every test starts with a fresh host, a Pins panel attached to it and the panel's probe; SetUp
// asserts the probe exists so tests may dereference p freely.
class Pins : public KitTest {
protected:
    void SetUp() override
    {
        KitTest::SetUp();
        // Held through unique_ptr so TearDown can destroy the panel explicitly.
        panel = std::make_unique<GuiPanel>(create(u"Pins", host));
        p = probe(*panel);
        ASSERT_TRUE(p);
    }
    void TearDown() override
    {
        // The probe reference is given back first, then the panel, both while host is still alive,
        // since as a member it goes only with the fixture.
        p.reset();
        panel.reset();
    }

    // Reads up to 64 bytes of the pin's wire value and trims to the count returned; a negative
    // count yields an empty vector.
    std::vector<uint8_t> raw(int32_t pinId)
    {
        std::vector<uint8_t> bytes(64);
        const int32_t n = p->readRaw(pinId, bytes.data(), static_cast<int32_t>(bytes.size()));
        bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
        return bytes;
    }
    // The same for a text pin's UTF-8 form; the string is trimmed, not terminated, so embedded
    // zero bytes survive.
    std::string utf8(int32_t pinId)
    {
        std::string bytes(64, '\0');
        const int32_t n = p->readUtf8(pinId, bytes.data(), static_cast<int32_t>(bytes.size()));
        bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
        return bytes;
    }

    GuiHost host;
    std::unique_ptr<GuiPanel> panel;
    Ref<Probe> p;
};
GUI_KIT_INSTANTIATE(Pins);

TEST_P(Pins, IdsFollowTheOrderOfRegistration)
{
    // Three pins without ids get 0, 1, 2; then 3; id 10 given; the next without an id gets 11.
    const std::pair<int32_t, int32_t> registered[] = {{0, 6}, {1, 4}, {2, 1}, {3, 6}, {10, 1}, {11, 6}, {-5, 4}};
    // Each registered id reports its datatype and accepts notifyPin.
    for (auto [id, type] : registered) {
        EXPECT_EQ(p->datatype(id), type) << "id " << id;
        EXPECT_EQ(panel->notifyPin(id), 0) << "id " << id;
    }
    // Ids in the gap from 4 to 9, just past the last (12), unregistered negatives and both int32
    // extremes are unknown, and every entry point answers -1.
    for (int32_t id : {4, 9, 12, -1, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()}) {
        EXPECT_EQ(p->datatype(id), -1) << "id " << id;
        EXPECT_EQ(panel->setPin(id, wireFloat(1.0f)), -1) << "id " << id;
        EXPECT_EQ(panel->notifyPin(id), -1) << "id " << id;
        EXPECT_EQ(p->setPinNotify(id, 0, 4, wireFloat(1.0f).data()), -1) << "id " << id;
    }
}

TEST_P(Pins, SetPinStoresAndNotifyPinRunsTheCallback)
{
    // setPin only stores: the wire bytes read back unchanged and the callback count stays 0.
    EXPECT_EQ(panel->setPin(guikit::kLevel, wireFloat(0.5f)), 0);
    EXPECT_EQ(raw(guikit::kLevel), wireFloat(0.5f));
    EXPECT_EQ(p->callbackCount(guikit::kLevel), 0);
    // The value it already holds: stored again, still no callback.
    EXPECT_EQ(panel->setPin(guikit::kLevel, wireFloat(0.5f)), 0);
    EXPECT_EQ(p->callbackCount(guikit::kLevel), 0);
    // notifyPin runs it, whether or not the value changed.
    EXPECT_EQ(panel->notifyPin(guikit::kLevel), 0);
    EXPECT_EQ(panel->notifyPin(guikit::kLevel), 0);
    EXPECT_EQ(p->callbackCount(guikit::kLevel), 2);
    // A pin without a callback.
    EXPECT_EQ(panel->deliverFloat(guikit::kQuiet, 3.0f), 0);
    EXPECT_EQ(raw(guikit::kQuiet), wireFloat(3.0f));
    // Nothing delivered by the host is sent back.
    EXPECT_TRUE(host.transmissions().empty());
}

TEST_P(Pins, IndexedCallbackIsGivenTheVoice)
{
    // The voice given to notifyPin reaches the indexed callback, voice 0 included.
    EXPECT_EQ(panel->notifyPin(guikit::kIndexed, 3), 0);
    EXPECT_EQ(p->callbackCount(guikit::kIndexed), 1);
    EXPECT_EQ(p->lastVoice(guikit::kIndexed), 3);
    EXPECT_EQ(panel->notifyPin(guikit::kIndexed, 0), 0);
    EXPECT_EQ(p->lastVoice(guikit::kIndexed), 0);
}

// How a delivered value is stored, and whether it counts as a change (setPinNotify runs the
// callback only then).
struct StoreCase {
    const char* name;
    int32_t pin;
    std::vector<uint8_t> before;  // delivered first
    std::vector<uint8_t> bytes;   // then this
    // The size passed with the bytes, which may disagree with their length: the odd text case
    // carries 6 bytes but says 5.
    int32_t size;                 // with this size
    // Whether the delivery counts as a change, so that setPinNotify runs the callback.
    bool changed;
    std::vector<uint8_t> stored;  // the pin's wire value afterwards
    bool stopsCheckingBuild;      // a checking build stops on this delivery instead
};

std::vector<uint8_t> text(std::u16string units)
{
    return wireText(units);
}

std::vector<StoreCase> storeCases()
{
    const std::vector<uint8_t> one = wireFloat(1.0f), two = wireFloat(2.0f);
    // Rules traced by the cases: a float needs size 4; a bool takes the first byte of a 1- or
    // 2-byte value, while a 4-byte value is read as an integer, so 7 is stored as {1} and even 0
    // over 0 counts as a change; text of odd size drops the last byte (5 bytes store "ab"), size 0
    // empties it and a negative size leaves it as it was.
    return {
        {"float_new_value", guikit::kLevel, one, two, 4, true, two, false},
        {"float_same_value", guikit::kLevel, one, one, 4, false, one, false},
        {"float_size_2_stores_nothing", guikit::kLevel, one, {0, 0}, 2, false, one, true},
        {"float_size_8_stores_nothing", guikit::kLevel, one, {0, 0, 0, 0, 0, 0, 0, 0}, 8, false, one, true},
        {"bool_byte_1", guikit::kFlag, {0}, {1}, 1, true, {1}, false},
        {"bool_same_byte", guikit::kFlag, {1}, {1}, 1, false, {1}, false},
        {"bool_int32_7_reads_true", guikit::kFlag, {0}, wireInt32(7), 4, true, {1}, false},
        {"bool_int32_counts_as_a_change_always", guikit::kFlag, {0}, wireInt32(0), 4, true, {0}, false},
        {"bool_byte_0", guikit::kFlag, {1}, {0}, 1, true, {0}, false},
        {"bool_size_2_takes_the_first_byte", guikit::kFlag, {0}, {1, 0}, 2, true, {1}, true},
        {"bool_size_0_stores_nothing", guikit::kFlag, {1}, {}, 0, false, {1}, false},
        {"text_new", guikit::kLabel, text(u"xy"), text(u"ab"), 4, true, text(u"ab"), false},
        {"text_same", guikit::kLabel, text(u"ab"), text(u"ab"), 4, false, text(u"ab"), false},
        {"text_odd_size_drops_the_last_byte", guikit::kLabel, text(u"xy"), text(u"abc"), 5, true, text(u"ab"), false},
        {"text_size_0_empties", guikit::kLabel, text(u"xy"), {}, 0, true, {}, false},
        {"text_negative_size_stores_nothing", guikit::kLabel, text(u"xy"), text(u"ab"), -2, false, text(u"xy"), false},
    };
}

TEST_P(Pins, DeliveredValuesAreStoredByTheirPinsRules)
{
    for (const StoreCase& c : storeCases()) {
        SCOPED_TRACE(c.name);
        if (c.stopsCheckingBuild && checkingBuild)
            continue; // see the checking-build tests
        // Each case runs twice, through setPinRaw and through setPinNotify; the before value is
        // delivered with setPin each time so both runs start alike, and callbacks are counted as a
        // difference.
        for (bool notify : {false, true}) {
            EXPECT_EQ(panel->setPin(c.pin, c.before), 0);
            const int32_t callbacks = p->callbackCount(c.pin);
            // An empty byte list is passed as a null pointer, so the size 0 cases deliver no
            // buffer at all.
            const void* data = c.bytes.empty() ? nullptr : c.bytes.data();
            const int32_t result = notify ? p->setPinNotify(c.pin, 0, c.size, data)
                                          : panel->setPinRaw(c.pin, c.size, data);
            EXPECT_EQ(result, 0);
            EXPECT_EQ(raw(c.pin), c.stored);
            EXPECT_EQ(p->callbackCount(c.pin) - callbacks, notify && c.changed ? 1 : 0);
        }
    }
}

TEST_P(Pins, AssignedValuesAreSentAsWireValues)
{
    EXPECT_EQ(p->assignFloat(guikit::kLevel, 0.25f), 0);
    EXPECT_EQ(p->assignFloat(guikit::kLevel, 0.25f), 0); // the value it holds: nothing sent
    EXPECT_EQ(p->assignBool(guikit::kFlag, true), 0);
    // Two UTF-16 units are sent as four bytes, each unit low byte first.
    EXPECT_EQ(p->assignText(guikit::kLabel, u"h\u00E9", 2), 0);
    EXPECT_EQ(p->assignFloat(guikit::kAfter, -1.0f), 0);
    EXPECT_EQ(p->assignBool(guikit::kNegative, true), 0);
    EXPECT_EQ(p->assignText(guikit::kLabel, u"", 0), 0);

    struct Sent {
        int32_t pinId;
        std::vector<uint8_t> bytes;
    };
    // Six transmissions for seven assignments, since the repeated 0.25 is not sent; the empty
    // label is sent as zero bytes.
    const Sent expected[] = {
        {0, wireFloat(0.25f)},
        {1, {1}},
        {2, {'h', 0, 0xE9, 0}},
        {11, wireFloat(-1.0f)},
        {-5, {1}},
        {2, {}},
    };
    const auto& sent = host.transmissions();
    ASSERT_EQ(sent.size(), std::size(expected));
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].pinId, expected[i].pinId);
        EXPECT_EQ(sent[i].bytes, expected[i].bytes);
        EXPECT_EQ(sent[i].size, static_cast<int32_t>(expected[i].bytes.size()));
        EXPECT_EQ(sent[i].voice, 0);
        EXPECT_EQ(sent[i].channel, PinChannel::Gui);
    }
    // No callback runs for the panel's own assignments.
    EXPECT_EQ(p->callbackCount(guikit::kLevel), 0);
}

TEST_P(Pins, FloatNaNIsSentEveryTime)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares unequal to itself, and here the second identical assignment is sent as well,
    // unlike the repeated 0.25 above.
    p->assignFloat(guikit::kLevel, nan);
    p->assignFloat(guikit::kLevel, nan);
    ASSERT_EQ(host.transmissions().size(), 2u);
    EXPECT_TRUE(std::isnan(*host.transmissions()[1].asFloat()));
}

TEST_P(Pins, TextReadsAsUtf8OneCodeUnitAtATime)
{
    struct Case {
        std::u16string units;
        std::string bytes;
    };
    // Each UTF-16 code unit is encoded on its own: U+07FF takes two bytes and U+0800 three, a
    // surrogate pair becomes two three-byte sequences, and a zero unit stays a zero byte because
    // lengths are counted, not terminated.
    const Case cases[] = {
        {u"abc", "abc"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\u07FF\u0800", "\xDF\xBF\xE0\xA0\x80"},
        {u"\uFFFF", "\xEF\xBF\xBF"},
        // A pair is two three-byte sequences, not one four-byte sequence.
        {u"\U0001F600", "\xED\xA0\xBD\xED\xB8\x80"},
        {std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        // Each assignment replaces the label, so every case reads back only its own text.
        p->assignText(guikit::kLabel, c.units.data(), static_cast<int32_t>(c.units.size()));
        EXPECT_EQ(utf8(guikit::kLabel), c.bytes);
    }
}

TEST_P(Pins, Utf8AssignmentDecodesWithReplacement)
{
    const std::string e = "h\xC3\xA9";
    // Three UTF-8 bytes decode to the two units h and U+00E9.
    EXPECT_EQ(p->assignUtf8(guikit::kLabel, e.data(), 3), 0);
    EXPECT_EQ(p->assignUtf8(guikit::kLabel, e.data(), 3), 0); // the text it holds: nothing sent
    // Malformed input becomes U+FFFD in both revisions; zero bytes count by length.
    const std::string bad("a\xFF\0b", 4);
    // The 0xFF byte becomes one U+FFFD and the zero byte stays, so four bytes give four units.
    EXPECT_EQ(p->assignUtf8(guikit::kLabel, bad.data(), 4), 0);
    // Two transmissions for three calls: the repeated text was not sent.
    ASSERT_EQ(host.transmissions().size(), 2u);
    EXPECT_EQ(host.transmissions()[0].asText(), u"h\u00E9");
    EXPECT_EQ(host.transmissions()[1].asText(), std::u16string(u"a\uFFFD\0b", 4));
}

TEST_P(Pins, FirstRegistrationOfAnIdStands)
{
    if (checkingBuild)
        GTEST_SKIP() << "a checking build stops at the second registration (see the checking-build tests)";
    // A second host, since the fixture's host already serves its own panel; in optimised builds
    // the id registered first keeps its datatype.
    GuiHost otherHost;
    GuiPanel duplicate = create(u"DuplicatePin", otherHost);
    EXPECT_EQ(probe(duplicate)->datatype(0), 6);
}

TEST_P(Pins, UnregisteredPinSendsNothing)
{
    if (checkingBuild)
        GTEST_SKIP() << "a checking build stops at the assignment (see the checking-build tests)";
    // In optimised builds the unregistered assignment reports success and sends nothing.
    EXPECT_EQ(p->assignUnregistered(1.0f), 0);
    EXPECT_TRUE(host.transmissions().empty());
}

TEST_P(Pins, FirstGenerationPinsRouteTheSameWay)
{
    GuiHost firstHost;
    // A FirstGen panel gets its host through createAndAttach rather than create, and its own host
    // keeps its transmissions apart from the fixture's.
    CreateResult r = lib->createAndAttach(u"FirstGen", 2, firstHost.object());
    ASSERT_EQ(r.code, 0);
    auto* ui = static_cast<pmhost::abi::IMpUserInterface*>(r.object.get());
    Ref<Probe> first = probe(ui);
    const auto value = wireFloat(4.0f);
    EXPECT_EQ(ui->setPin(guikit::kFirstLevel, 0, 4, value.data()), 0);
    EXPECT_EQ(ui->notifyPin(guikit::kFirstLevel, 0), 0); // no callback
    EXPECT_EQ(ui->setPin(guikit::kFirstFlag, 0, 1, "\1"), 0);
    EXPECT_EQ(first->callbackCount(guikit::kFirstFlag), 0);
    EXPECT_EQ(ui->notifyPin(guikit::kFirstFlag, 0), 0);
    EXPECT_EQ(first->callbackCount(guikit::kFirstFlag), 1);
    // The voice reaches the indexed callback on this panel too.
    EXPECT_EQ(ui->notifyPin(guikit::kFirstIndexed, 7), 0);
    EXPECT_EQ(first->lastVoice(guikit::kFirstIndexed), 7);
    // Id 3 is not registered on this panel, so both delivery paths return -1.
    EXPECT_EQ(ui->setPin(3, 0, 4, value.data()), -1);
    EXPECT_EQ(ui->notifyPin(3, 0), -1);
    EXPECT_EQ(first->assignFloat(guikit::kFirstLevel, 5.0f), 0);
    // The one transmission is the assignment; values the host delivered above were not sent back.
    ASSERT_EQ(firstHost.transmissions().size(), 1u);
    EXPECT_EQ(firstHost.transmissions()[0].asFloat(), 5.0f);
}

} // namespace
