// Stepper.pmx through the host library: the sequence of values its rising edges step through,
// at the samples of the edges, for a few ranges.

#include <gtest/gtest.h>

#include <cstring>

#include "example_kit.h"

namespace {

// The int values the stepper sent, with the sample of each.
std::vector<std::pair<int64_t, int32_t>> sentValues(const pmhost::ProcessorRunner& runner, int32_t pin, int32_t block)
{
    std::vector<std::pair<int64_t, int32_t>> values;
    for (const pmhost::PinValueRecord& r : runner.sent().pinValues()) {
        if (r.pin != pin || r.bytes.size() != 4)
            continue;
        int32_t v;
        std::memcpy(&v, r.bytes.data(), 4);
        values.emplace_back(r.block * block + r.offset, v);
    }
    return values;
}

struct StepCase {
    const char* name;
    int32_t first, last;
    std::vector<int32_t> expected; // the start value, then after each of six presses
};

TEST(Stepper, EachRisingEdgeStepsThroughTheRangeAndWrapsAround)
{
    const StepCase cases[] = {
        {"1 to 4", 1, 4, {1, 2, 3, 4, 1, 2, 3}},
        {"0 to 2", 0, 2, {0, 1, 2, 0, 1, 2, 0}},
        {"upside down", 3, 1, {1, 2, 3, 1, 2, 3, 1}},
        {"one step", 5, 5, {5, 5, 5, 5, 5, 5, 5}},
    };
    pmtest::Example stepper("Stepper");
    const int32_t advance = stepper.pin("advance"), value = stepper.pin("value");
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto runner = stepper.run();
        runner->queueInt(0, stepper.pin("first"), c.first);
        runner->queueInt(0, stepper.pin("last"), c.last);
        // Six presses (true at 100 + 100 p, false 50 later), and a repeated true that is no edge.
        for (int p = 0; p < 6; ++p) {
            runner->queueBool(100 + 100 * p, advance, true);
            runner->queueBool(120 + 100 * p, advance, true);
            runner->queueBool(150 + 100 * p, advance, false);
        }
        for (int b = 0; b < 12; ++b)
            runner->runBlock(64);
        // What the output held after the start and after each press, from what it sent.
        const auto sent = sentValues(*runner, value, 64);
        std::vector<int32_t> held;
        int32_t current = 1; // the described default, announced first
        size_t next = 0;
        for (int64_t at : {int64_t{0}, int64_t{100}, int64_t{200}, int64_t{300}, int64_t{400}, int64_t{500}, int64_t{600}}) {
            while (next < sent.size() && sent[next].first <= at)
                current = sent[next++].second;
            held.push_back(current);
        }
        EXPECT_EQ(held, c.expected);
        // Every change is sent at the sample of its press.
        for (const auto& [sample, v] : sent)
            EXPECT_TRUE(sample == 0 || (sample - 100) % 100 == 0) << "value " << v << " at " << sample;
        EXPECT_EQ(runner->allocationsInProcess(), 0u);
    }
}

TEST(Stepper, NamesEachStepFromItsListOnTheSampleOfTheStep)
{
    // Steps 1 to 4 named from a list; the names sent, each with its sample.
    struct Case {
        const char* name;
        std::u16string names;
        std::vector<std::u16string> expected; // the start, then after each of four presses
    };
    const Case cases[] = {
        {"a name for each", u"1: dry|2: low-pass|3: band-pass|4: echo",
         {u"1: dry", u"2: low-pass", u"3: band-pass", u"4: echo", u"1: dry"}},
        {"a list that runs short, and an empty name", u"one||three", {u"one", u"", u"three", u"", u"one"}},
        {"no list", u"", {u"", u"", u"", u"", u""}},
    };
    pmtest::Example stepper("Stepper");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto runner = stepper.run();
        runner->queueText(0, stepper.pin("names"), c.names);
        for (int p = 0; p < 4; ++p) {
            runner->queueBool(100 + 100 * p, stepper.pin("advance"), true);
            runner->queueBool(150 + 100 * p, stepper.pin("advance"), false);
        }
        for (int b = 0; b < 8; ++b)
            runner->runBlock(64);
        std::vector<std::u16string> held(5);
        for (const pmhost::PinValueRecord& r : runner->sent().pinValues()) {
            if (r.pin != stepper.pin("name"))
                continue;
            const int64_t at = r.block * 64 + r.offset;
            ASSERT_TRUE(at == 0 || at % 100 == 0) << "sent at " << at;
            std::u16string text(r.bytes.size() / 2, u'\0');
            if (!text.empty()) // an empty name carries no bytes to copy
                std::memcpy(text.data(), r.bytes.data(), text.size() * 2);
            for (size_t k = static_cast<size_t>(at / 100); k < held.size(); ++k)
                held[k] = text;
        }
        EXPECT_EQ(held, c.expected);
        EXPECT_EQ(runner->allocationsInProcess(), 0u);
    }
}

} // namespace
