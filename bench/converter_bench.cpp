// The MIDI 1.0 to Universal MIDI Packet converter over a seeded mixed stream (notes, controllers
// with parameter selections and data entry, program changes, pitch bends, pressure, system
// messages and system exclusive of several lengths), every packet written to memory as one
// 64-bit word; against a loop that reads each message and writes one 64-bit word. Instructions
// per message come from the performance counters where the machine gives them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "instruction_counter.h"
#include "midi_to_ump.h"
#include "ratio_table.h"

namespace {

using namespace pmi::midi;

struct Stream {
    std::vector<uint8_t> bytes;
    std::vector<message_view> messages;
};

const Stream& mixedStream()
{
    static const Stream stream = [] {
        Stream s;
        std::mt19937 random(2024);
        std::vector<std::pair<size_t, size_t>> spans;
        auto add = [&](std::initializer_list<int> message) {
            spans.push_back({s.bytes.size(), message.size()});
            for (int b : message)
                s.bytes.push_back(uint8_t(b));
        };
        for (int i = 0; i < 4096; ++i) {
            const int channel = int(random() % 16);
            const int a = int(random() % 128), b = int(random() % 128);
            switch (random() % 10) {
            case 0: case 1: case 2: add({0x90 | channel, a, b}); break;
            case 3: case 4: add({0x80 | channel, a, b}); break;
            case 5: add({0xB0 | channel, a, b}); break;
            case 6: // a parameter selection and its data entry
                add({0xB0 | channel, 101, 0});
                add({0xB0 | channel, 100, a});
                add({0xB0 | channel, 6, b});
                add({0xB0 | channel, 38, a});
                break;
            case 7: add({0xC0 | channel, a}); break;
            case 8: add({0xE0 | channel, a, b}); break;
            default:
                switch (random() % 4) {
                case 0: add({0xD0 | channel, a}); break;
                case 1: add({0xF8}); break;
                case 2: add({0xF2, a, b}); break;
                default: {
                    spans.push_back({s.bytes.size(), 0});
                    s.bytes.push_back(0xF0);
                    const int length = 1 + int(random() % 20);
                    for (int k = 0; k < length; ++k)
                        s.bytes.push_back(uint8_t(random() % 128));
                    s.bytes.push_back(0xF7);
                    spans.back().second = size_t(length) + 2;
                    break;
                }
                }
            }
        }
        for (auto [at, size] : spans)
            s.messages.push_back(message_view{s.bytes.data() + at, int64_t(size)});
        return s;
    }();
    return stream;
}

uint64_t sink[64];

void storePacket(void* context, message_view packet, int32_t)
{
    auto* at = static_cast<size_t*>(context);

    uint64_t word = 0;
    std::memcpy(&word, packet.data, size_t(packet.size < 8 ? packet.size : 8));
    sink[(*at)++ & 63] = word;
}

void ReadMessageWriteWord(benchmark::State& state)
{
    const Stream& s = mixedStream();
    size_t at = 0;
    for (auto _ : state) {
        for (const message_view& m : s.messages) {
            uint64_t word = 0;
            std::memcpy(&word, m.data, size_t(std::min<int64_t>(m.size, 8)));
            sink[at++ & 63] = word ^ uint64_t(m.size);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(s.messages.size()));
}

void ConvertMessages(benchmark::State& state)
{
    const Stream& s = mixedStream();
    size_t at = 0;
    MidiToUmpConverter converter(PacketReceiver{&storePacket, &at});
    pmbench::InstructionCounter counter;
    uint64_t instructions = 0;
    for (auto _ : state) {
        counter.start();
        for (const message_view& m : s.messages)
            converter.processMessage(m, 0);
        instructions += counter.stop();
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(s.messages.size()));
    if (counter.available())
        state.counters["instructions per message"] =
            double(instructions) / double(state.iterations() * int64_t(s.messages.size()));
}

} // namespace

namespace pmbench {

// Builds the stream (on first use) and gives its number of messages.
size_t converterStreamSize()
{
    return mixedStream().messages.size();
}

// The stream converted once, for counting instructions with callgrind where the performance
// counters are not there (scripts/bench). Returns the number of messages.
[[gnu::noinline]] size_t convertStreamOnce()
{
    const Stream& s = mixedStream();
    size_t at = 0;
    MidiToUmpConverter converter(PacketReceiver{&storePacket, &at});
    for (const message_view& m : s.messages)
        converter.processMessage(m, 0);
    return s.messages.size();
}

} // namespace pmbench

namespace {

BENCHMARK(ReadMessageWriteWord);
BENCHMARK(ConvertMessages);

const bool rowsAdded = pmbench::addRow({"MIDI converter, mixed stream, vs read-and-write-a-word loop",
                                        "ConvertMessages", "ReadMessageWriteWord", 0.30,
                                        "instructions per message"});

} // namespace
