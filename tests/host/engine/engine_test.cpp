// The engine on the shipped modules: the running order and where a cycle waits a block, audio
// summed into an input, a panel's press lighting it through the processor, and a per-block
// work that allocates nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/panel_side.h"
#include "patch/patch_reader.h"
#include "patch_files.h"

#if defined(PMHOST_HAS_CAIRO)
#include "drawing/cairo_context.h"
#endif

using pmhost::Engine;
using pmhost::EventLog;
using pmhost::PinRef;
using pmhost::PlainValueQueue;

namespace {

pmhost::Patch patchOf(const std::string& name, const std::string& text)
{
    return pmhost::readPatchFile(pmtest::writePatch(name, text));
}

PinRef pin(const pmhost::Patch& patch, const std::string& instance, const std::string& name)
{
    const int32_t i = patch.findInstance(instance);
    return {i, patch.instances[static_cast<size_t>(i)].plugin->findPin(name)->index};
}

// The log's lines, for matching.
std::vector<std::string> lines(const EventLog& log)
{
    std::ostringstream out;
    log.writeJsonLines(out);
    std::vector<std::string> result;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

const std::string kSievelets = R"(
[modules]
sievelet = '{modules}/Sievelet.pmx'
orbelle = '{modules}/Orbelle.pmx'

[[instance]]
name = "s1"
module = "sievelet"
kind = "processor"

[[instance]]
name = "s2"
module = "sievelet"
kind = "processor"
)";

TEST(Engine, AProcessorRunsAfterThoseThatFeedItWhateverThePatchOrder)
{
    // s1 is written first but s2 feeds it.
    const pmhost::Patch patch =
        patchOf("order", "connections = [\"s2.audioOut1 -> s1.audioIn\"]\n" + kSievelets);
    PlainValueQueue a, b;
    Engine engine(patch, {}, a, b);
    EXPECT_THAT(engine.order(), testing::ElementsAre(1, 0));

    // A sample entering s2 leaves s1 in the same block.
    const int32_t in = engine.addExternalInput(pin(patch, "s2", "audioIn"), true);
    std::fill_n(engine.externalInput(in).begin(), 64, 0.0f);
    engine.externalInput(in)[5] = 1.0f;
    engine.process(64);
    EXPECT_EQ(engine.output(pin(patch, "s1", "audioOut1"))[5], 1.0f);
}

TEST(Engine, AnAudioInputTakesTheSumOfItsSources)
{
    const pmhost::Patch patch = patchOf("sum", "connections = [\"s1.audioOut1 -> s2.audioIn\"]\n" + kSievelets);
    PlainValueQueue a, b;
    Engine engine(patch, {}, a, b);
    const int32_t first = engine.addExternalInput(pin(patch, "s1", "audioIn"), true);
    const int32_t second = engine.addExternalInput(pin(patch, "s2", "audioIn"), true);
    std::fill_n(engine.externalInput(first).begin(), 64, 0.25f);
    std::fill_n(engine.externalInput(second).begin(), 64, 0.5f);
    engine.process(32);
    const auto out = engine.output(pin(patch, "s2", "audioOut1"));
    ASSERT_EQ(out.size(), 32u);
    EXPECT_EQ(out[0], 0.75f);
    EXPECT_EQ(out[31], 0.75f);
}

TEST(Engine, ExternalAudioReachesItsInputAfreshEachBlockAloneOrSummed)
{
    // s1 hears one external source (read where it lies), s2 two of them (summed); each block
    // brings new samples, and the sources are added one after the other.
    const pmhost::Patch patch = patchOf("externals", kSievelets);
    PlainValueQueue a, b;
    Engine engine(patch, {}, a, b);
    const int32_t alone = engine.addExternalInput(pin(patch, "s1", "audioIn"), true);
    const int32_t first = engine.addExternalInput(pin(patch, "s2", "audioIn"), true);
    const int32_t second = engine.addExternalInput(pin(patch, "s2", "audioIn"), true);
    for (int block = 0; block < 3; ++block) {
        SCOPED_TRACE("block " + std::to_string(block));
        for (int32_t i = 0; i < 16; ++i) {
            engine.externalInput(alone)[static_cast<size_t>(i)] = static_cast<float>(block * 100 + i);
            engine.externalInput(first)[static_cast<size_t>(i)] = static_cast<float>(block);
            engine.externalInput(second)[static_cast<size_t>(i)] = 0.5f * static_cast<float>(i);
        }
        engine.process(16);
        const auto s1 = engine.output(pin(patch, "s1", "audioOut1"));
        const auto s2 = engine.output(pin(patch, "s2", "audioOut1"));
        for (size_t i = 0; i < 16; ++i) {
            EXPECT_EQ(s1[i], static_cast<float>(block * 100) + static_cast<float>(i)) << "sample " << i;
            EXPECT_EQ(s2[i], static_cast<float>(block) + 0.5f * static_cast<float>(i)) << "sample " << i;
        }
    }
}

TEST(Engine, InACycleTheBackwardConnectionArrivesOneBlockLate)
{
    // s1 -> s2 -> s1: s1 (written first) runs first and hears s2 a block late. An impulse
    // into s1 therefore comes round once a block, at the same offset.
    const pmhost::Patch patch = patchOf(
        "cycle", "connections = [\"s1.audioOut1 -> s2.audioIn\", \"s2.audioOut1 -> s1.audioIn\"]\n" + kSievelets);
    PlainValueQueue a, b;
    Engine engine(patch, {}, a, b);
    EXPECT_THAT(engine.order(), testing::ElementsAre(0, 1));
    const int32_t in = engine.addExternalInput(pin(patch, "s1", "audioIn"), true);
    std::vector<float> heard;
    for (int block = 0; block < 3; ++block) {
        auto external = engine.externalInput(in);
        std::fill_n(external.begin(), 64, 0.0f);
        if (block == 0)
            external[7] = 1.0f;
        engine.process(64);
        const auto out = engine.output(pin(patch, "s1", "audioOut1"));
        heard.insert(heard.end(), out.begin(), out.end());
    }
    for (size_t i = 0; i < heard.size(); ++i)
        EXPECT_EQ(heard[i], i % 64 == 7 ? 1.0f : 0.0f) << "sample " << i;
}

const std::string kGates = kSievelets + R"(
[[instance]]
name = "gate2"
module = "orbelle"
kind = "processor"

[[instance]]
name = "gate"
module = "orbelle"
kind = "processor"
)";

TEST(Engine, AValueReachesALaterProcessorInTheSameBlockAtItsOffset)
{
    // gate2 -> gate -> s1: a value from gate2 at offset 20 starts gate's note at that offset,
    // and the note reaches s1 there too.
    const pmhost::Patch patch = patchOf(
        "forward", "connections = [\"gate2.mirrorOut -> gate.noteGate\", \"gate.midiOut -> s1.midiIn\"]\n" + kGates);
    PlainValueQueue a, b;
    EventLog log(patch);
    Engine engine(patch, {}, a, b, &log);
    engine.process(64);
    log.clear();
    const uint8_t on = 1;
    engine.queueMessage(pin(patch, "gate2", "mirrorIn"), 20, false, &on, 1);
    engine.process(64);
    EXPECT_THAT(lines(log), testing::ElementsAre(
        R"({"sample":84,"kind":"value","from":"patch","to":"gate2.mirrorIn","value":true})",
        R"({"sample":84,"kind":"value","from":"gate2.mirrorOut","to":"gate.noteGate","value":true})",
        R"({"sample":84,"kind":"midi","from":"gate.midiOut","to":"s1.midiIn","bytes":"90 3C 64"})"));
}

TEST(Engine, InACycleAValueGoingBackArrivesAtTheStartOfTheNextBlock)
{
    // gate2 <-> gate: gate2 is written first, so it runs first and hears gate a block late.
    // s2 and s1 (which waits only for gate2) are not part of the cycle and keep their patch order.
    const pmhost::Patch patch = patchOf("backward", "connections = [\"gate.mirrorOut -> gate2.noteGate\", "
                                                    "\"gate2.mirrorOut -> gate.mirrorIn\", \"gate2.midiOut -> s1.midiIn\"]\n" +
                                                        kGates);
    PlainValueQueue a, b;
    EventLog log(patch);
    Engine engine(patch, {}, a, b, &log);
    const int32_t gate = patch.findInstance("gate");
    const int32_t gate2 = patch.findInstance("gate2");
    EXPECT_THAT(engine.order(), testing::ElementsAre(1, gate2, 0, gate));

    engine.process(64);
    log.clear();
    const uint8_t on = 1;
    engine.queueMessage(pin(patch, "gate", "mirrorIn"), 30, false, &on, 1);
    engine.process(64);
    EXPECT_THAT(lines(log), testing::ElementsAre(
        R"({"sample":94,"kind":"value","from":"patch","to":"gate.mirrorIn","value":true})",
        R"({"sample":94,"kind":"value","from":"gate.mirrorOut","to":"gate2.noteGate","value":true})"));
    log.clear();
    engine.process(64);
    EXPECT_THAT(lines(log), testing::ElementsAre(
        R"({"sample":128,"kind":"midi","from":"gate2.midiOut","to":"s1.midiIn","bytes":"90 3C 64"})"));
}

const std::string kButton = R"(
[modules]
orbelle = '{modules}/Orbelle.pmx'

[[instance]]
name = "button"
module = "orbelle"
kind = "panel"

[[instance]]
name = "gate"
module = "orbelle"
kind = "processor"
)";

TEST(Engine, APressOnThePanelLightsItThroughTheProcessor)
{
    // The described links: active -> mirrorIn, mirrorOut -> lit.
    const pmhost::Patch patch = patchOf("round_trip", kButton);
    PlainValueQueue toProcessors, toPanels;
    EventLog log(patch);
    Engine engine(patch, {}, toProcessors, toPanels, &log);
    pmhost::PanelSide panels(patch, toProcessors, toPanels);
    const int32_t button = patch.findInstance("button");

    engine.process(64);
    panels.deliverFromProcessors();
    pmhost::PanelAction press;
    press.instance = button;
    press.flags = 0x10;
    press.x = 50;
    press.y = 30;
    panels.perform(press);
    log.clear();
    engine.process(64);  // the press reaches the processor at the start of this block
    EXPECT_THAT(lines(log), testing::Contains(R"({"sample":64,"kind":"value","from":"gate.mirrorOut","to":"button.lit","value":true})"));
    EXPECT_EQ(toPanels.size(), 1u);
    panels.deliverFromProcessors();

#if defined(PMHOST_HAS_CAIRO)
    // Lit: the disc shows at the centre, though the pointer never hovered.
    const std::filesystem::path file = pmtest::patchFolder() / "round_trip_lit.png";
    ASSERT_TRUE(panels.snapshot(button, 0, 0, file));
    pmhost::CairoContext context(100, 60);
    EXPECT_EQ(panels.panel(button).render(context.object()), 0);
    EXPECT_EQ(context.pixel(50, 30).a, 255);
#endif
}

TEST(Engine, ThePerBlockWorkAllocatesNothing)
{
    const pmhost::Patch patch = patchOf("busy", "connections = [\"gate.midiOut -> s1.midiIn\", \"s1.audioOut1 -> s2.audioIn\"]\n" +
                                                    kSievelets + "\n[[instance]]\nname = \"gate\"\nmodule = \"orbelle\"\nkind = \"processor\"\n");
    PlainValueQueue a, b;
    EventLog log(patch);
    Engine engine(patch, {}, a, b, &log);
    const int32_t in = engine.addExternalInput(pin(patch, "s1", "audioIn"), true);
    const uint8_t text[] = {1};
    for (int block = 0; block < 200; ++block) {
        auto external = engine.externalInput(in);
        std::fill(external.begin(), external.end(), 0.25f);
        if (block % 10 == 3)
            engine.queueMessage(pin(patch, "gate", "noteGate"), block % 64, false, text, 1);
        if (block % 10 == 8) {
            const uint8_t channel[4] = {static_cast<uint8_t>(1 + block % 4), 0, 0, 0};
            engine.queueMessage(pin(patch, "gate", "midiChannel"), 5, false, channel, 4);
        }
        engine.process(block % 2 ? 64 : 17);  // the block size may change from call to call
        log.clear();
    }
    EXPECT_EQ(engine.allocations(), 0u);
}

TEST(Engine, ABlockOutsideItsLimitsIsRefused)
{
    const pmhost::Patch patch = patchOf("limits", kSievelets);
    PlainValueQueue a, b;
    Engine engine(patch, {}, a, b);
    EXPECT_THROW(engine.process(0), pmhost::HostError);
    EXPECT_THROW(engine.process(65), pmhost::HostError);
}

} // namespace
