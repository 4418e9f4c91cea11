// The engine as the live host drives it: with fixed capacities nothing on the processing path
// grows. A processor that floods another with 3000 values a block fills the receiver's list and
// the log; what does not fit is refused and counted, and not one allocation is made. Offline
// (lists that grow) the same flood is carried whole.

#include <gtest/gtest.h>

#include "core/host_error.h"
#include "engine/engine.h"
#include "engine/event_log.h"
#include "patch/patch_reader.h"
#include "patch_files.h"

namespace {

const std::string kFlood = R"(
connections = ["source.valueOut -> sink.valueIn"]

[modules]
hostile = '{testModules}/LiveHostile.pmx'

[[instance]]
name = "source"
module = "hostile"
class = "Flooder"
kind = "processor"

[[instance]]
name = "sink"
module = "hostile"
class = "Flooder"
kind = "processor"
)";

pmhost::Patch floodPatch()
{
    std::string text = kFlood;
    const std::string folder = std::filesystem::absolute("test_modules").string();
    text.replace(text.find("{testModules}"), 13, folder);
    return pmhost::readPatchFile(pmtest::writePatch("realtime_flood", text));
}

TEST(RealtimePath, FullListsRefuseAndCountAndNothingAllocates)
{
    const pmhost::Patch patch = floodPatch();
    for (const bool fixed : {true, false}) {
        SCOPED_TRACE(fixed ? "fixed capacities" : "lists that grow");
        pmhost::PlainValueQueue a, b;
        pmhost::EventLog log(patch, 2000, 65536, fixed);
        pmhost::EngineOptions options;
        options.maxBlockSize = 256;
        options.fixedCapacity = fixed;
        pmhost::Engine engine(patch, options, a, b, &log);
        const uint8_t on = 1;
        engine.queueMessage({patch.findInstance("source"), 0}, 0, false, &on, 1);
        for (int block = 0; block < 4; ++block) {
            engine.run(256);
            if (fixed) {
                EXPECT_LE(log.entries().size(), 2000u);
            }
            log.clear();
        }
        if (fixed) {
            EXPECT_EQ(engine.allocations(), 0u);
            // The sink's list holds 1024 events a block (and room for its start); the rest of
            // each block's 3000 is refused.
            EXPECT_GT(engine.lostEvents(), 4 * (3000 - 1100));
            EXPECT_GT(log.lost(), 0u);
        } else {
            EXPECT_EQ(engine.lostEvents(), 0);
            EXPECT_EQ(log.lost(), 0u);
        }
        EXPECT_EQ(engine.runningInstance(), -1) << "no processor runs between blocks";
    }
}

TEST(RealtimePath, OutputBuffersAreLookedUpBeforeTheRunAndBadPinsRefusedThen)
{
    const pmhost::Patch patch = floodPatch();
    pmhost::PlainValueQueue a, b;
    pmhost::Engine engine(patch, {}, a, b);
    const pmhost::PinRef audio{0, 1};
    const float* buffer = engine.outputBuffer(audio);
    engine.run(64);
    EXPECT_EQ(buffer, engine.output(audio).data());
    EXPECT_EQ(buffer[63], 0.25f);
    EXPECT_THROW(engine.outputBuffer(pmhost::PinRef{0, 2}), pmhost::HostError) << "a value pin";
    EXPECT_THROW(engine.process(65), pmhost::HostError) << "a block larger than the largest";
}

} // namespace
