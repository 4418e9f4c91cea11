// The engine replacing a module's processors while it runs, on one thread: the test's DC source
// built with 0.25, replaced by its build with 0.5. The new processor takes over at a block's
// start with every value the old one held, before anything queued for that block, and the
// block that adopts it allocates nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "core/module_library.h"
#include "engine/engine.h"
#include "patch/patch_reader.h"
#include "patch_files.h"

namespace {

using pmhost::Engine;
using pmhost::EventLog;
using pmhost::PinRef;
using pmhost::PlainValueQueue;

const std::string kDc = R"(
[modules]
dc = '{dc}'
other = '{dc}'

[[instance]]
name = "dc"
module = "dc"
kind = "processor"

[[instance]]
name = "bystander"
module = "other"
kind = "processor"

[[event]]
at = 0
to = "dc.gain"
value = 0.5

[[event]]
at = 0
to = "dc.label"
value = "abc"
)";

pmhost::Patch dcPatch()
{
    std::string text = kDc;
    const std::string dc = std::filesystem::absolute("reload_modules/DcLow.pmx").string();
    for (size_t at; (at = text.find("{dc}")) != std::string::npos;)
        text.replace(at, 4, dc);
    return pmhost::readPatchFile(pmtest::writePatch("replacement", text));
}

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

std::vector<uint8_t> floatBytes(float f)
{
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
}

// The patch's events at sample 0, as the offline run queues them.
void queueEvents(Engine& engine, const pmhost::Patch& patch)
{
    for (const pmhost::TimedMessage& m : patch.messages)
        engine.queueMessage(m.to, 0, m.midi, m.bytes.data(), static_cast<int32_t>(m.bytes.size()));
}

TEST(EngineReplacement, TheNewProcessorTakesOverAtTheBlockStartWithTheValuesTheOldOneHeld)
{
    const pmhost::Patch patch = dcPatch();
    // The new build outlives the engine, which holds its processors at the end.
    const auto library = pmhost::ModuleLibrary::load("reload_modules/DcHigh.pmx");
    PlainValueQueue a, b;
    EventLog log(patch);
    Engine engine(patch, {}, a, b, &log);
    const PinRef out{0, 0};
    const PinRef bystander{1, 0};
    queueEvents(engine, patch);
    engine.process(64);
    engine.process(64);
    const float before = 0.25f * 0.5f + 3.0f / 1000.0f;
    EXPECT_EQ(engine.output(out)[63], before);

    std::unique_ptr<Engine::ProcessorSet> set = engine.prepareReplacement(0, *library);
    ASSERT_EQ(set->size(), 1u) << "the module's one processor; the other module's stays";
    // Prepared, nothing changes yet.
    engine.process(64);
    EXPECT_EQ(engine.output(out)[0], before);
    ASSERT_TRUE(engine.offerReplacement(set));
    EXPECT_FALSE(set);
    EXPECT_FALSE(engine.takeReplaced()) << "nothing handed back before a block adopted it";
    std::unique_ptr<Engine::ProcessorSet> another = engine.prepareReplacement(0, *library);
    EXPECT_FALSE(engine.offerReplacement(another)) << "one set on its way at a time";
    EXPECT_TRUE(another);

    // A value queued for this block comes after the held ones.
    const std::vector<uint8_t> gain = floatBytes(1.5f);
    engine.queueMessage({0, 1}, 10, false, gain.data(), 4);
    log.clear();
    const uint64_t allocations = engine.allocations();
    engine.process(64);
    EXPECT_EQ(engine.allocations(), allocations) << "adopting the set allocated";
    const auto samples = engine.output(out);
    EXPECT_EQ(samples[0], 0.5f * 0.5f + 3.0f / 1000.0f) << "the new build, with the old one's values";
    EXPECT_EQ(samples[9], 0.5f * 0.5f + 3.0f / 1000.0f);
    EXPECT_EQ(samples[10], 0.5f * 1.5f + 3.0f / 1000.0f) << "then the value queued for the block";
    EXPECT_EQ(engine.output(bystander)[0], 0.25f) << "the other module's processor is not replaced";

    int64_t adoptedAt = -1;
    const std::unique_ptr<Engine::ProcessorSet> old = engine.takeReplaced(&adoptedAt);
    ASSERT_TRUE(old);
    EXPECT_EQ(adoptedAt, 192);
    EXPECT_EQ(old->size(), 1u);
    EXPECT_TRUE(engine.offerReplacement(another)) << "the way is free once the old set is taken back";

    const auto logged = lines(log);
    ASSERT_GE(logged.size(), 5u);
    EXPECT_THAT(logged[0], testing::StartsWith("{\"sample\":192,\"kind\":\"reload\",\"module\":\"dc\",\"file\":"));
    EXPECT_THAT(logged, testing::IsSupersetOf({
                            "{\"sample\":192,\"kind\":\"value\",\"from\":\"reload\",\"to\":\"dc.gain\",\"value\":0.5}",
                            "{\"sample\":192,\"kind\":\"value\",\"from\":\"reload\",\"to\":\"dc.enabled\",\"value\":true}",
                            "{\"sample\":192,\"kind\":\"value\",\"from\":\"reload\",\"to\":\"dc.offset\",\"value\":0}",
                            "{\"sample\":192,\"kind\":\"value\",\"from\":\"reload\",\"to\":\"dc.label\",\"value\":\"abc\"}",
                        }));
    EXPECT_THAT(logged, testing::Not(testing::Contains(testing::HasSubstr("\"to\":\"bystander."))))
        << "only the replaced processors are given their values again";
}

} // namespace
