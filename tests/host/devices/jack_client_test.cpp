// The JACK client against a dummy server of the test's own: the server's figures, ports, the
// process callback with audio out and MIDI in, connecting to playback, a server that is not
// there, and one that goes away.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "core/host_error.h"
#include "jack_midi_sender.h"
#include "jack_server.h"
#include "devices/audio_device.h"
#include "devices/jack_client.h"

namespace {

using namespace std::chrono_literals;

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds timeout = 20s)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Writes 0.5 to every output and keeps the first MIDI messages it sees.
class Probe : public pmhost::JackProcess {
public:
    explicit Probe(pmhost::JackClient& client) : client_(client) {}
    void process(uint32_t frames) noexcept override
    {
        for (int o = 0; o < static_cast<int>(client_.audioOutputCount()); ++o) {
            float* out = client_.audioOutput(o, frames);
            for (uint32_t i = 0; i < frames; ++i)
                out[i] = 0.5f;
        }
        const uint32_t count = client_.midiInputCount() > 0 ? client_.midiEventCount(0, frames) : 0;
        for (uint32_t i = 0; i < count; ++i) {
            pmhost::JackMidiEvent e;
            const int n = midiSeen.load();
            if (client_.midiEvent(0, frames, i, e) && n < kKept && e.size == 3) {
                for (int b = 0; b < 3; ++b)
                    midi[static_cast<size_t>(n)][static_cast<size_t>(b)] = e.bytes[b];
                midiSeen.store(n + 1);
            }
        }
        cycles.fetch_add(1);
    }

    std::atomic<int> cycles{0};
    std::atomic<int> midiSeen{0};
    static constexpr int kKept = 64;
    std::array<std::array<uint8_t, 3>, kKept> midi{};

    // The messages seen so far, a repeat of the one before left out.
    std::vector<std::array<uint8_t, 3>> distinctMidi() const
    {
        std::vector<std::array<uint8_t, 3>> seen;
        for (int i = 0; i < midiSeen.load(); ++i)
            if (seen.empty() || seen.back() != midi[static_cast<size_t>(i)])
                seen.push_back(midi[static_cast<size_t>(i)]);
        return seen;
    }

private:
    pmhost::JackClient& client_;
};

TEST(JackClient, AServerThatIsNotRunningIsNamedAndNeverStarted)
{
    const std::string name = "pmtest-absent-" + std::to_string(getpid());
    try {
        pmhost::JackClient client("pmhost", name);
        FAIL() << "opened a client on a server that does not run";
    } catch (const pmhost::HostError& e) {
        EXPECT_THAT(std::string(e.what()), testing::HasSubstr("\"" + name + "\": no such server is running"));
    }
}

TEST(JackClient, PlaysThroughPortsOfItsOwnOnADummyServer)
{
    pmtest::JackServer server(44100, 128);
    PMTEST_REQUIRE_JACK(server);
    pmhost::JackClient client("pmhost", server.name());
    EXPECT_EQ(client.sampleRate(), 44100u);
    EXPECT_EQ(client.blockSize(), 128u);
    EXPECT_EQ(client.addAudioOutput("left"), 0);
    EXPECT_EQ(client.addAudioOutput("right"), 1);
    EXPECT_EQ(client.addAudioOutput("third"), 2);
    EXPECT_EQ(client.addMidiInput("notes"), 0);
    EXPECT_EQ(client.midiInputName(0), client.name() + ":notes");
    EXPECT_THROW(client.addAudioOutput("left"), pmhost::HostError);

    Probe probe(client);
    client.activate(probe);
    // Two playback ports: the third output shares the first.
    const auto connections = client.connectOutputsToPlayback();
    EXPECT_EQ(connections, (std::vector<std::string>{client.name() + ":left -> system:playback_1",
                                                      client.name() + ":right -> system:playback_2",
                                                      client.name() + ":third -> system:playback_1"}));

    pmtest::JackMidiSender sender(server.name());
    ASSERT_TRUE(sender.connect(client.midiInputName(0)));
    // A server short of time drops a cycle's MIDI for a client that was late, so each message
    // goes again until the probe has it (a repeat of the same message is left out below).
    const std::vector<std::array<uint8_t, 3>> messages = {{0x91, 0x3C, 0x64}, {0x81, 0x3C, 0x00}};
    for (const auto& message : messages) {
        bool arrived = false;
        for (int attempt = 0; attempt < 20 && !arrived; ++attempt) {
            sender.send({message[0], message[1], message[2]});
            arrived = eventually(
                [&] {
                    const int n = probe.midiSeen.load();
                    return n > 0 && probe.midi[static_cast<size_t>(n - 1)] == message;
                },
                1s);
        }
        ASSERT_TRUE(arrived) << server.output();
    }
    EXPECT_EQ(probe.distinctMidi(), messages);
    EXPECT_GT(probe.cycles.load(), 0);
    EXPECT_GE(client.serverLoad(), 0.0f);
    EXPECT_FALSE(client.shutDown());
    client.deactivate();
    const int cycles = probe.cycles.load();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(probe.cycles.load(), cycles) << "process still called after deactivate";
}

// A patch with one output is heard on both speakers of a stereo pair.
TEST(JackClient, ALoneOutputIsConnectedToBothPlaybackPorts)
{
    pmtest::JackServer server;
    PMTEST_REQUIRE_JACK(server);
    pmhost::JackClient client("pmhost", server.name());
    client.addAudioOutput("mono");
    Probe probe(client);
    client.activate(probe);
    EXPECT_EQ(client.connectOutputsToPlayback(),
              (std::vector<std::string>{client.name() + ":mono -> system:playback_1",
                                        client.name() + ":mono -> system:playback_2"}));
    client.deactivate();
}

// N outputs on M ports: one rule for the JACK server's playback ports and a device's channels.
TEST(PlaybackPorts, OutputsWrapRoundThePortsAndALoneOneTakesTwo)
{
    using Ports = std::vector<size_t>;
    struct Case {
        size_t output, outputs, ports;
        Ports expected;
    };
    for (const Case& c : {Case{0, 1, 2, {0, 1}}, Case{0, 1, 6, {0, 1}}, Case{0, 1, 1, {0}}, Case{0, 2, 2, {0}},
                          Case{1, 2, 2, {1}}, Case{2, 3, 2, {0}}, Case{1, 2, 6, {1}}, Case{0, 1, 0, {}},
                          Case{3, 4, 0, {}}})
        EXPECT_EQ(pmhost::playbackPortsOf(c.output, c.outputs, c.ports), c.expected)
            << "output " << c.output << " of " << c.outputs << " on " << c.ports << " ports";
}

TEST(JackClient, NoticesTheServerGoingAway)
{
    pmtest::JackServer server;
    PMTEST_REQUIRE_JACK(server);
    pmhost::JackClient client("pmhost", server.name());
    client.addAudioOutput("out");
    Probe probe(client);
    client.activate(probe);
    ASSERT_TRUE(eventually([&] { return probe.cycles.load() > 0; }));
    server.stop();
    ASSERT_TRUE(eventually([&] { return client.shutDown(); }));
    EXPECT_FALSE(client.shutdownReason().empty());
}

} // namespace
