// Sievelet.pmx end to end: loaded through the host library, its pins taken from the description
// beside it, run block by block through the processor runner. Every test also checks that
// `process` allocated nothing and that the processor gave back every host reference.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "core/allocation_counter.h"
#include "described_processor.h"
#include "commands/info_command.h"

using pmhost::ProcessorRunner;
using testing::HasSubstr;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr int32_t kMidiIn = 0;
constexpr int32_t kAudioIn = 1;
constexpr int32_t kFirstOut = 2; // audioOut1; audioOut2-4 follow

class SieveletTest : public testing::Test {
protected:
    std::unique_ptr<ProcessorRunner> sievelet(bool audioStreaming = true)
    {
        return module.run("qz Sievelet", audioStreaming);
    }

    // Runs one block with a distinct non-zero input sample everywhere and returns where the
    // input went, run-length coded: "1*10 2*54" is ten samples on audioOut1, then 54 on
    // audioOut2. A sample is '1' to '4' when exactly that output carries the input and the
    // other three carry 0.0, '-' when all four carry 0.0, and '?' for anything else.
    static std::string route(ProcessorRunner& runner, int32_t frames)
    {
        auto in = runner.buffer(kAudioIn);
        for (int32_t i = 0; i < frames; ++i)
            in[i] = 0.5f + static_cast<float>(i + frames * runner.blocksRun());
        runner.runBlock(frames);

        std::string text;
        char current = 0;
        int count = 0;
        const auto flush = [&] {
            if (count == 0)
                return;
            if (!text.empty())
                text += ' ';
            text += current;
            text += '*';
            text += std::to_string(count);
        };
        for (int32_t i = 0; i < frames; ++i) {
            int carrying = 0;
            int silent = 0;
            char sample = '?';
            for (int out = 0; out < 4; ++out) {
                const float value = runner.buffer(kFirstOut + out)[i];
                if (value == 0.0f) {
                    ++silent;
                } else if (value == in[i]) {
                    ++carrying;
                    sample = static_cast<char>('1' + out);
                }
            }
            if (silent == 4)
                sample = '-';
            else if (!(carrying == 1 && silent == 3))
                sample = '?';
            if (sample != current) {
                flush();
                current = sample;
                count = 0;
            }
            ++count;
        }
        flush();
        return text;
    }

    static void finish(ProcessorRunner& runner)
    {
        EXPECT_EQ(runner.allocationsInProcess(), 0u) << pmhost::AllocationCounter::mechanism();
        runner.releaseProcessor();
        EXPECT_EQ(runner.host().outstandingReferences(), 0);
        EXPECT_EQ(runner.host().overReleases(), 0);
    }

    pmtest::DescribedModule module{"Sievelet"};
};

TEST_F(SieveletTest, RoutesToTheFirstOutputUntilAMessageSwitchesAtItsOwnSample)
{
    auto runner = sievelet();
    EXPECT_EQ(route(*runner, 64), "1*64");

    runner->queueMidi(64 + 10, kMidiIn, {0x91, 0x3C, 0x64});
    EXPECT_EQ(route(*runner, 64), "1*10 2*54");
    EXPECT_EQ(route(*runner, 64), "2*64");

    // Several messages in one block, two of them at one sample: the later one counts.
    runner->queueMidi(192 + 1, kMidiIn, {0x83, 0x3C, 0x40});
    runner->queueMidi(192 + 30, kMidiIn, {0xC0, 0x05});
    runner->queueMidi(192 + 30, kMidiIn, {0xE2, 0x00, 0x40});
    runner->queueMidi(192 + 63, kMidiIn, {0x91, 0x3C, 0x64});
    EXPECT_EQ(route(*runner, 64), "2*1 4*29 3*33 2*1");

    // The four outputs announced themselves streaming at the start, and nothing else.
    const auto& streaming = runner->sent().streamingChanges();
    ASSERT_EQ(streaming.size(), 4u);
    for (int out = 0; out < 4; ++out) {
        EXPECT_EQ(streaming[out].pin, kFirstOut + out);
        EXPECT_TRUE(streaming[out].streaming);
        EXPECT_EQ(streaming[out].block, 0);
        EXPECT_EQ(streaming[out].offset, 0);
    }
    EXPECT_TRUE(runner->sent().pinValues().empty());
    finish(*runner);
}

TEST_F(SieveletTest, EveryChannelMessageSelectsItsChannel)
{
    const Bytes messages[] = {
        {0x82, 0x3C, 0x40},        // note-off
        {0x92, 0x3C, 0x64},        // note-on
        {0x92, 0x3C, 0x00},        // note-on with velocity 0
        {0xA2, 0x3C, 0x10},        // polyphonic pressure
        {0xB2, 0x07, 0x10},        // control change
        {0xB2, 0x06, 0x01},        // data entry, nothing selected
        {0xB2, 0x26, 0x01},        // data entry, low half
        {0xC2, 0x05},              // program change
        {0xD2, 0x10},              // channel pressure
        {0xE2, 0x00, 0x40},        // pitch bend
        {0x92, 0x3C, 0x64, 0x00},  // a byte more than the status needs
    };
    for (const Bytes& message : messages) {
        SCOPED_TRACE(testing::PrintToString(message));
        auto runner = sievelet();
        runner->queueMidi(3, kMidiIn, message);
        EXPECT_EQ(route(*runner, 16), "1*3 3*13");
        finish(*runner);
    }
}

TEST_F(SieveletTest, ChannelsFiveToSixteenSilenceAllOutputsUntilChannelsOneToFour)
{
    auto runner = sievelet();
    char before = '1';
    for (uint8_t channel = 4; channel < 16; ++channel) {
        SCOPED_TRACE("channel nibble " + std::to_string(channel));
        const int64_t start = runner->samplePosition();
        const uint8_t back = channel % 4;
        runner->queueMidi(start + 4, kMidiIn, {static_cast<uint8_t>(0x90 | channel), 0x3C, 0x64});
        runner->queueMidi(start + 12, kMidiIn, {static_cast<uint8_t>(0xB0 | back), 0x07, 0x10});
        const char after = static_cast<char>('1' + back);
        std::string expected{before};
        expected += "*4 -*8 ";
        expected += after;
        expected += "*4";
        EXPECT_EQ(route(*runner, 16), expected);
        before = after;
    }
    finish(*runner);
}

TEST_F(SieveletTest, ParameterSelectionLeavesTheRouteAndDataEntrySwitchesIt)
{
    auto runner = sievelet();
    runner->queueMidi(5, kMidiIn, {0xB3, 0x65, 0x00});
    runner->queueMidi(6, kMidiIn, {0xB3, 0x64, 0x00});
    runner->queueMidi(7, kMidiIn, {0xB2, 0x63, 0x01});
    runner->queueMidi(8, kMidiIn, {0xB2, 0x62, 0x02});
    EXPECT_EQ(route(*runner, 64), "1*64");

    runner->queueMidi(64 + 20, kMidiIn, {0xB3, 0x06, 0x01});
    runner->queueMidi(64 + 40, kMidiIn, {0xB2, 0x26, 0x7F});
    EXPECT_EQ(route(*runner, 64), "1*20 4*20 3*24");
    finish(*runner);
}

TEST_F(SieveletTest, MessagesWithoutAChannelLeaveTheRoute)
{
    Bytes longSysEx = {0xF0};
    for (int i = 0; i < 20; ++i)
        longSysEx.push_back(static_cast<uint8_t>(i));
    longSysEx.push_back(0xF7);

    const Bytes messages[] = {
        {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7},  // system exclusive, inline in the event
        longSysEx,                              // system exclusive, pointed to by the event
        {0xF0, 0xF7},                           // system exclusive without payload
        {0xF8},                                 // timing clock
        {0xF2, 0x10, 0x20},                     // song position
        {0x3C, 0x64},                           // data bytes without status
        {0x93},                                 // status byte alone
        {0x93, 0x3C},                           // note-on without velocity
        {},                                     // empty
    };
    for (const Bytes& message : messages) {
        SCOPED_TRACE(testing::PrintToString(message));
        auto runner = sievelet();
        runner->queueMidi(2, kMidiIn, {0x91, 0x3C, 0x64});
        runner->queueMidi(8, kMidiIn, message);
        EXPECT_EQ(route(*runner, 16), "1*2 2*14");
        finish(*runner);
    }
}

TEST_F(SieveletTest, PacketsHandedInAsPacketsSelectOnlyAsMidi2ChannelVoice)
{
    struct Case {
        const char* name;
        Bytes packet;
        const char* route;
    };
    const Case cases[] = {
        {"MIDI 2.0 note-on, channel 3", {0x40, 0x92, 0x3C, 0x00, 0xC9, 0x92, 0x00, 0x00}, "1*4 3*12"},
        {"MIDI 2.0 control change, channel 4", {0x40, 0xB3, 0x07, 0x00, 0x81, 0x02, 0x04, 0x00}, "1*4 4*12"},
        {"MIDI 2.0 channel 9", {0x40, 0x98, 0x3C, 0x00, 0xC9, 0x92, 0x00, 0x00}, "1*4 -*12"},
        {"MIDI 1.0 channel voice packet", {0x20, 0x92, 0x3C, 0x64}, "1*16"},
        {"system exclusive packet", {0x30, 0x04, 0x7E, 0x7F, 0x06, 0x01, 0x00, 0x00}, "1*16"},
        {"MIDI 2.0 channel voice cut to 4 bytes", {0x40, 0x92, 0x3C, 0x00}, "1*16"},
        {"16-byte packet", Bytes(16, 0x52), "1*16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto runner = sievelet();
        runner->queueMidi(4, kMidiIn, c.packet);
        EXPECT_EQ(route(*runner, 16), c.route);
        finish(*runner);
    }
}

TEST_F(SieveletTest, KeepsRoutingAndNeverSleepsWhetherTheInputStreamsOrNot)
{
    for (const bool streamingAtStart : {true, false}) {
        SCOPED_TRACE(streamingAtStart ? "input streaming, then settling" : "input settled from the start");
        auto runner = sievelet(streamingAtStart);
        runner->host().setSleepCountdown(8);
        if (streamingAtStart)
            runner->queueStreaming(64 + 16, kAudioIn, false);
        runner->queueMidi(64 * 5 + 1, kMidiIn, {0x92, 0x3C, 0x64});
        std::vector<std::string> routes;
        for (int block = 0; block < 10; ++block)
            routes.push_back(route(*runner, 64));
        EXPECT_EQ(routes[4], "1*64");
        EXPECT_EQ(routes[5], "1*1 3*63");
        EXPECT_EQ(routes[9], "3*64");
        EXPECT_EQ(runner->processCalls(), 10);
        EXPECT_TRUE(runner->sent().sleepRequests().empty());
        finish(*runner);
    }
}

TEST_F(SieveletTest, AnOutputSharingTheInputsBufferIsRoutedLikeAnyOther)
{
    // Short spans and long ones (which take another path): 5 samples to audioOut1, then the rest
    // to audioOut2, which writes into the input's own buffer; then back to audioOut1, so the
    // input's buffer is cleared as an unselected output.
    for (const int32_t frames : {21, 600}) {
        SCOPED_TRACE(std::to_string(frames) + "-sample blocks");
        auto runner = sievelet();
        auto in = runner->buffer(kAudioIn);
        auto out1 = runner->buffer(kFirstOut);
        ASSERT_EQ(runner->plugin()->attachBuffer(kFirstOut + 1, in.data()), 0);

        runner->queueMidi(5, kMidiIn, {0x91, 0x3C, 0x64});
        runner->queueMidi(frames + 0, kMidiIn, {0x90, 0x3C, 0x64});
        for (int block = 0; block < 2; ++block) {
            std::vector<float> samples;
            for (int i = 0; i < frames; ++i)
                samples.push_back(0.25f + static_cast<float>(i));
            std::copy(samples.begin(), samples.end(), in.begin());
            runner->runBlock(frames);
            for (int i = 0; i < frames; ++i) {
                SCOPED_TRACE("block " + std::to_string(block) + ", sample " + std::to_string(i));
                const bool first = block == 1 || i < 5;
                ASSERT_EQ(out1[size_t(i)], first ? samples[size_t(i)] : 0.0f);
                ASSERT_EQ(in[size_t(i)], first ? 0.0f : samples[size_t(i)]);
            }
        }
        finish(*runner);
    }
}

TEST_F(SieveletTest, SpansOfEveryShortLengthRouteEachSample)
{
    // Spans of 1 to 17 samples back to back (every count of whole groups of eight, four and
    // single samples), each to the next output in turn, with a silenced span among them.
    auto runner = sievelet();
    const char outputs[5] = {'1', '2', '3', '4', '-'};
    std::string expected;
    int32_t at = 0;
    for (int32_t length = 1; length <= 17; ++length) {
        const int route = length % 5; // 0-3: audioOut1-4; 4: MIDI channel 5, all silent
        runner->queueMidi(at, kMidiIn, {static_cast<uint8_t>(0x90 | route), 0x3C, 0x64});
        if (!expected.empty())
            expected += ' ';
        expected += outputs[route];
        expected += '*';
        expected += std::to_string(length);
        at += length;
    }
    EXPECT_EQ(route(*runner, at), expected);
    finish(*runner);
}

TEST_F(SieveletTest, LongBlocksRouteLikeShortOnes)
{
    auto runner = sievelet();
    runner->queueMidi(300, kMidiIn, {0x91, 0x3C, 0x64});
    runner->queueMidi(700, kMidiIn, {0x95, 0x3C, 0x64});
    runner->queueMidi(1024 + 600, kMidiIn, {0x93, 0x3C, 0x64});
    EXPECT_EQ(route(*runner, 1024), "1*300 2*400 -*324");
    EXPECT_EQ(route(*runner, 1024), "-*600 4*424");
    finish(*runner);
}

TEST_F(SieveletTest, InfoListsTheProcessorWithItsSixPinsAndCreatesIt)
{
    std::ostringstream out, err;
    EXPECT_EQ(pmhost::runInfo({pmtest::builtModule("Sievelet")}, out, err), 0);
    EXPECT_EQ(err.str(), "");
    EXPECT_THAT(out.str(),
                HasSubstr("  class \"qz Sievelet\", processor (kind 0), shown as \"Sievelet\": creates: yes\n"
                          "    0  midiIn     in   midi\n"
                          "    1  audioIn    in   audio\n"
                          "    2  audioOut1  out  audio\n"
                          "    3  audioOut2  out  audio\n"
                          "    4  audioOut3  out  audio\n"
                          "    5  audioOut4  out  audio\n"));
}

} // namespace
