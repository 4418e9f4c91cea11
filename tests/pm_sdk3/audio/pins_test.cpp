// The audio-side pins end to end: control values in their raw forms, updatedNow around
// onPinsChanged, assign sending only changes, audio streaming flags, MIDI in and out, text pins,
// and value events whose size does not match the pin.

#include <gmock/gmock.h>

#include "audio_fixture.h"

using namespace audiotest;
namespace zoo = audiokit::zoo;
using pmhost::RawEvent;

namespace {

using PinsTest = AudioKitTest;

TEST_F(PinsTest, ControlValuesAreReadFromTheirRawForms)
{
    struct Case {
        int32_t pin;
        std::vector<uint8_t> raw;
        int32_t expected;
    };
    const Case cases[] = {
        {zoo::boolIn, bytes({1}), 1},
        {zoo::boolIn, bytes({0}), 0},
        {zoo::boolIn, bytes({2}), 1},                // any non-zero byte
        {zoo::boolIn, bytes({2, 0, 0, 0}), 1},       // the 4-byte form
        {zoo::boolIn, bytes({0, 0, 0, 1}), 1},       // read as a 32-bit value
        {zoo::boolIn, bytes({0, 0, 0, 0}), 0},
        {zoo::intIn, bytes({0x78, 0x56, 0x34, 0x12}), 0x12345678}, // little-endian
        {zoo::intIn, bytes({0xFE, 0xFF, 0xFF, 0xFF}), -2},
    };
    for (const Case& c : cases) {
        auto runner = startedZoo();
        // Start from the opposite value so that every case changes something.
        runner->queueValue(0, c.pin, c.pin == zoo::boolIn ? bytes({c.expected ? 0 : 1}) : bytes({1, 1, 0, 0}));
        runner->queueValue(1, c.pin, c.raw);
        runner->runBlock(4);
        auto* probe = probeOf(runner->plugin());
        EXPECT_EQ(probe->query(audiokit::kValue, c.pin), c.expected)
            << "pin " << c.pin << ", " << testing::PrintToString(c.raw);
        finish(*runner);
    }
}

TEST_F(PinsTest, UpdatedNowLastsFromTheFirstToTheThirdPass)
{
    auto runner = startedZoo();
    auto* probe = probeOf(runner->plugin());
    runner->queueInt(3, zoo::intIn, 5);
    runner->runBlock(8);
    int32_t mask = -1;
    for (int32_t i = 0; i < probe->logSize(); ++i)
        if (probe->logEntry(i)->what == audiokit::kPinsChanged)
            mask = probe->logEntry(i)->a;
    EXPECT_EQ(mask, 1 << zoo::intIn); // only the int input, during onPinsChanged
    EXPECT_EQ(probe->query(audiokit::kUpdated, zoo::intIn), 0); // cleared after the run
    EXPECT_EQ(probe->query(audiokit::kUpdated, zoo::audioIn), 0);
    finish(*runner);
}

TEST_F(PinsTest, AssignSendsOnlyChanges)
{
    auto runner = run(u"Pin Zoo", zooPins());
    runner->queueBool(4, zoo::boolIn, true);
    runner->queueBool(9, zoo::boolIn, true);  // the same value again
    runner->queueInt(9, zoo::intIn, 0);       // the value the output holds
    runner->queueInt(12, zoo::intIn, -5);
    runner->queueBool(20, zoo::boolIn, false);
    runner->runBlock(32);

    struct Sent {
        int32_t offset;
        std::vector<uint8_t> bytes;
        bool operator==(const Sent&) const = default;
    };
    const auto sent = [&](int32_t pin) {
        std::vector<Sent> out;
        for (const auto& r : valuesOf(runner->sent(), pin))
            out.push_back({r.offset, r.bytes});
        return out;
    };
    // The announcement at the start, then one value per change, timed at its run.
    EXPECT_EQ(sent(zoo::boolOut), (std::vector<Sent>{{0, {0}}, {4, {1}}, {20, {0}}}));
    EXPECT_EQ(sent(zoo::intOut), (std::vector<Sent>{{0, {0, 0, 0, 0}}, {12, {0xFB, 0xFF, 0xFF, 0xFF}}}));
    finish(*runner);
}

TEST_F(PinsTest, AudioInputShowsUpdatedBeforeItsFirstStreamingEvent)
{
    pmhost::RunnerOptions options;
    options.sendStartEvents = false;
    auto runner = run(u"Pin Zoo", zooPins(), options);
    auto* probe = probeOf(runner->plugin());
    EXPECT_EQ(probe->query(audiokit::kUpdated, zoo::audioIn), 1);
    EXPECT_EQ(probe->query(audiokit::kStreaming, zoo::audioIn), 0);

    runner->queueStreaming(0, zoo::audioIn, true);
    runner->queueStreaming(4, zoo::audioIn, true); // again: no second change
    runner->runBlock(8);
    EXPECT_EQ(probe->query(audiokit::kUpdated, zoo::audioIn), 0);
    EXPECT_EQ(probe->query(audiokit::kStreaming, zoo::audioIn), 1);
    EXPECT_EQ(trace(probe),
              "B4@0:101 S1/1 D4@0:101 P S1/2 E4@0:101 r4@0 B4@4:101 D4@4:101 P E4@4:101 R4@4");
    finish(*runner);
}

TEST_F(PinsTest, MidiInputsHandTheEventDataToTheirHandler)
{
    auto runner = startedZoo();
    auto* probe = probeOf(runner->plugin());
    const std::vector<uint8_t> sysex = bytes({0xF0, 0x7E, 0x7F, 0x06, 0x01, 0, 0, 0, 0, 0, 0, 0xF7});
    runner->queueMidi(2, zoo::midiIn, bytes({0x90, 0x3C, 0x64}));  // inline in the record
    runner->queueMidi(5, zoo::midiIn, sysex);                      // pointed to
    runner->queueMidi(6, zoo::midiHandled, bytes({0x80, 0x3C, 0}));  // the pin's own handler
    runner->runBlock(8);
    EXPECT_EQ(trace(probe),
              "r2@0 B6@2:103 D6@2:103 M6:3:1 E6@2:103 "
              "r3@2 B6@5:103 D6@5:103 M6:12:2 E6@5:103 "
              "r1@5 B8@6:103 D8@6:103 H8 E8@6:103 R2@6");

    // The processor echoes what arrives on its MIDI output, timed at the run.
    const auto echoed = valuesOf(runner->sent(), zoo::midiOut);
    ASSERT_EQ(echoed.size(), 2u);
    EXPECT_EQ(echoed[0].offset, 2);
    EXPECT_EQ(echoed[0].bytes, bytes({0x90, 0x3C, 0x64}));
    EXPECT_EQ(echoed[1].offset, 5);
    EXPECT_EQ(echoed[1].bytes, sysex);
    finish(*runner);
}

TEST_F(PinsTest, TextPinsCarryUtf16AndAssignFromEveryForm)
{
    auto runner = run(u"Text Pins", {in(pin_type::text), out(pin_type::text), in(pin_type::int32)});
    auto* probe = probeOf(runner->plugin());
    runner->queueText(1, audiokit::text::textIn, u"h\u00e9llo \U0001F600");
    runner->queueText(2, audiokit::text::textIn, u"h\u00e9llo \U0001F600"); // unchanged: nothing sent
    runner->queueValue(3, audiokit::text::textIn, bytes({'x', 0, 'y'}));   // odd size: whole units only
    for (int form = 1; form <= 4; ++form)
        runner->queueInt(3 + 2 * form, audiokit::text::assignForm, form);
    runner->runBlock(16);

    char utf8[64] = {};
    probe->text(audiokit::kTextValue, "", utf8, sizeof(utf8));
    EXPECT_STREQ(utf8, "x");

    const auto units = [](std::u16string s) {
        std::vector<uint8_t> out;
        for (char16_t c : s) {
            out.push_back(static_cast<uint8_t>(c & 0xFF));
            out.push_back(static_cast<uint8_t>(c >> 8));
        }
        return out;
    };
    const auto sent = valuesOf(runner->sent(), audiokit::text::textOut);
    ASSERT_EQ(sent.size(), 7u);
    EXPECT_TRUE(sent[0].bytes.empty()); // the empty text announced at the start
    EXPECT_EQ(sent[1].bytes, units(u"h\u00e9llo \U0001F600"));
    EXPECT_EQ(sent[2].bytes, units(u"x"));
    EXPECT_EQ(sent[3].bytes, units(u"h\u00e9llo"));        // zero-terminated UTF-8
    EXPECT_EQ(sent[4].bytes, units(std::u16string(u"a\0b", 3))); // UTF-8 string, whole length
    EXPECT_EQ(sent[5].bytes, units(u"wide"));             // zero-terminated wide text
    EXPECT_EQ(sent[6].bytes, units(u"at 7"));
    EXPECT_EQ(sent[6].offset, 7); // an explicit offset (the run was at 11)
    runner->releaseProcessor();
    EXPECT_EQ(runner->host().outstandingReferences(), 0);
}

// A value event of the wrong size is a mismatch between the module and its pin description.
const RawEvent mismatches[] = {
    RawEvent{0, 100, zoo::boolIn, {1, 1}},
    RawEvent{0, 100, zoo::boolIn, {1, 1, 1, 1, 1, 1, 1, 1}},
    RawEvent{0, 100, zoo::intIn, {7}},
    RawEvent{0, 100, zoo::intIn, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}}, // pointed-to data
    RawEvent{0, 100, zoo::intIn, {}},
};

#if !defined(NDEBUG)
TEST_F(PinsTest, ValueOfTheWrongSizeStopsACheckingBuild)
{
    for (const RawEvent& e : mismatches) {
        auto runner = startedZoo();
        // The fixed text, then the pin on a line of its own.
        const std::string stop = "check pin datatype matches XML.*\\s+at pin index " + std::to_string(e.pin);
        EXPECT_DEATH(runner->runRawBlock(4, {e}), stop)
            << "pin " << e.pin << ", " << e.bytes.size() << " bytes";
    }
}
#else
TEST_F(PinsTest, ValueOfTheWrongSizeIsIgnoredByAnOptimisedBuild)
{
    for (const RawEvent& e : mismatches) {
        auto runner = startedZoo();
        runner->queueBool(0, zoo::boolIn, true);
        runner->queueInt(0, zoo::intIn, 0x01020304);
        runner->runBlock(1);
        runner->runRawBlock(4, {e});
        auto* probe = probeOf(runner->plugin());
        EXPECT_EQ(probe->query(audiokit::kValue, zoo::boolIn), 1) << e.bytes.size() << " bytes";
        EXPECT_EQ(probe->query(audiokit::kValue, zoo::intIn), 0x01020304) << e.bytes.size() << " bytes";
        finish(*runner);
    }
}
#endif

} // namespace
