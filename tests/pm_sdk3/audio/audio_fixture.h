#pragma once
// Shared by the audio tests: the AudioKit test module, the pin lists of its processors as a
// description would give them, and the probe read as a compact trace.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/allocation_counter.h"
#include "audiokit_api.h"
#include "core/module_library.h"
#include "module_paths.h"
#include "audio/processor_runner.h"

namespace audiotest {

using pmhost::ModuleLibrary;
using pmhost::ProcessorRunner;
using pmhost::RunnerPin;
namespace pin_type = pmhost::abi::pin_type;
namespace pin_direction = pmhost::abi::pin_direction;

inline RunnerPin in(int32_t type, std::vector<uint8_t> initial = {}, bool streaming = false)
{
    return {type, pin_direction::in, std::move(initial), streaming};
}
inline RunnerPin out(int32_t type)
{
    return {type, pin_direction::out, {}, false};
}

// "Pin Zoo", its audio input streaming from the start or not.
inline std::vector<RunnerPin> zooPins(bool audioStreaming = true)
{
    return {in(pin_type::boolean), out(pin_type::boolean),   in(pin_type::int32),
            out(pin_type::int32),  in(pin_type::audio, {}, audioStreaming), out(pin_type::audio),
            in(pin_type::midi),    out(pin_type::midi),      in(pin_type::midi)};
}

// "Sleepy", its output declared streaming or settled by the initial value of pin 0.
inline std::vector<RunnerPin> sleepyPins(bool outputStreaming)
{
    return {in(pin_type::boolean, {static_cast<uint8_t>(outputStreaming)}), in(pin_type::int32),
            out(pin_type::audio)};
}

inline pmhost::abi::Guid probeIid()
{
    pmhost::abi::Guid g;
    std::memcpy(g.bytes, audiokit::kProbeIid, 16);
    return g;
}

// The probe of a processor. Not an owning pointer: the reference the query took is given back
// at once, so the probe is valid while the caller holds the processor (the runner does).
inline audiokit::IProbe* probeOf(pmhost::abi::IMpUnknown* object)
{
    void* out = nullptr;
    if (!object || object->queryInterface(probeIid(), &out) != 0 || !out)
        return nullptr;
    auto* probe = static_cast<audiokit::IProbe*>(out);
    probe->release();
    return probe;
}

// Another interface of an object, as an owning reference; empty when not answered.
template <typename T>
pmhost::Ref<T> queryAs(pmhost::abi::IMpUnknown* object, const pmhost::abi::Guid& iid)
{
    void* out = nullptr;
    if (!object || object->queryInterface(iid, &out) != 0)
        return {};
    return pmhost::Ref<T>::adopt(static_cast<T*>(out));
}

// The log as text, one token per entry, in order:
//   B<pin>@<offset>, D..., E...   the three passes (":<kind>" follows when the kind is not 100)
//   P                              onPinsChanged
//   R<frames>@<offset>             render of the final span; r... for an earlier span
//                                  ("/2" follows when it was the second render function)
//   S<now>/<count>                 onStreamingChange, streamingPinCount afterwards
//   M<pin>:<size>:<where>          onMidi (where: 1 inline data, 2 pointed-to data)
//   H<pin>                         a pin's own handler
//   I                              sendInitialOutputs
//   A<entry>:<id>                  acceptMessage override (entry 1 primary, 2 IMpPlugin2)
inline std::string trace(audiokit::IProbe* probe, bool clear = true)
{
    std::string text;
    for (int32_t i = 0; i < probe->logSize(); ++i) {
        const audiokit::LogEntry& e = *probe->logEntry(i);
        std::string t;
        const auto at = [&] {
            std::string s = std::to_string(e.pin);
            s += '@';
            s += std::to_string(e.blockOffset);
            if (e.kind != 100) {
                s += ':';
                s += std::to_string(e.kind);
            }
            return s;
        };
        switch (e.what) {
        case audiokit::kBegin: t = "B" + at(); break;
        case audiokit::kDeliver: t = "D" + at(); break;
        case audiokit::kEnd: t = "E" + at(); break;
        case audiokit::kPinsChanged: t = "P"; break;
        case audiokit::kRender:
            t = std::string(e.b ? "R" : "r") + std::to_string(e.a) + "@" + std::to_string(e.blockOffset);
            if (e.c == 2)
                t += "/2";
            break;
        case audiokit::kStreamingChange: t = "S" + std::to_string(e.a) + "/" + std::to_string(e.b); break;
        case audiokit::kMidi:
            t = "M" + std::to_string(e.pin) + ":" + std::to_string(e.a) + ":" + std::to_string(e.b);
            break;
        case audiokit::kHandler: t = "H" + std::to_string(e.pin); break;
        case audiokit::kInitialOutputs: t = "I"; break;
        case audiokit::kMessage: t = "A" + std::to_string(e.a) + ":" + std::to_string(e.b); break;
        default: t = "?" + std::to_string(e.what); break;
        }
        text += (text.empty() ? "" : " ") + t;
    }
    EXPECT_EQ(probe->query(audiokit::kLogOverflow, 0), 0);
    if (clear)
        probe->clearLog();
    return text;
}

// A loaded AudioKit and helpers to run its processors.
class AudioKitTest : public testing::Test {
protected:
    void SetUp() override { kit = ModuleLibrary::load(pmtest::testModule("AudioKit")); }

    std::unique_ptr<ProcessorRunner> run(const std::u16string& id, std::vector<RunnerPin> pins,
                                         pmhost::RunnerOptions options = {})
    {
        return std::make_unique<ProcessorRunner>(*kit, id, std::move(pins), options);
    }

    // A "Pin Zoo" whose start block (0 samples) has run, with log and records cleared.
    std::unique_ptr<ProcessorRunner> startedZoo()
    {
        auto runner = run(u"Pin Zoo", zooPins());
        runner->runBlock(0);
        probeOf(runner->plugin())->clearLog();
        runner->sent().clearRecords();
        return runner;
    }

    // Releases the processor and checks it gave back every reference it took on the host, and
    // that it allocated nothing inside process.
    static void finish(ProcessorRunner& runner)
    {
        EXPECT_EQ(runner.allocationsInProcess(), 0u) << pmhost::AllocationCounter::mechanism();
        runner.releaseProcessor();
        EXPECT_EQ(runner.host().outstandingReferences(), 0);
        EXPECT_EQ(runner.host().overReleases(), 0);
    }

    std::unique_ptr<ModuleLibrary> kit;
};

// The values the host received for one pin, in order.
inline std::vector<pmhost::PinValueRecord> valuesOf(const pmhost::SentRecords& sent, int32_t pin)
{
    std::vector<pmhost::PinValueRecord> out;
    for (const auto& r : sent.pinValues())
        if (r.pin == pin)
            out.push_back(r);
    return out;
}

inline std::vector<uint8_t> bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

} // namespace audiotest
