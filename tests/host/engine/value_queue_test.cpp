// The queues between the audio thread and the panels' thread: order, the newest value of each
// pin always arriving, drops counted, nothing allocated by the producer.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/allocation_counter.h"
#include "engine/live_value_queue.h"

namespace {

using pmhost::CrossingValue;
using pmhost::LiveValueQueue;
using pmhost::PinRef;

// Two instances: 2 pins and 3 pins.
const std::vector<int32_t> kPins = {2, 3};

CrossingValue value(PinRef to, uint32_t x)
{
    CrossingValue v;
    v.from = {0, 0};
    v.to = to;
    v.size = sizeof x;
    std::memcpy(v.bytes.data(), &x, sizeof x);
    return v;
}

uint32_t valueOf(const CrossingValue& v)
{
    uint32_t x = 0;
    std::memcpy(&x, v.bytes.data(), sizeof x);
    return x;
}

struct Seen {
    PinRef to;
    uint32_t value;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> drain(LiveValueQueue& q)
{
    std::vector<Seen> out;
    CrossingValue v;
    while (q.pop(v))
        out.push_back({v.to, valueOf(v)});
    return out;
}

TEST(LiveValueQueue, CarriesValuesInOrderWhileThereIsRoom)
{
    LiveValueQueue q(16, kPins);
    EXPECT_TRUE(q.push(value({1, 2}, 10)));
    EXPECT_TRUE(q.push(value({0, 1}, 20)));
    EXPECT_TRUE(q.push(value({1, 2}, 11)));
    CrossingValue nowhere = value({-1, -1}, 30); // goes nowhere: routed by where it came from
    EXPECT_TRUE(q.push(nowhere));
    EXPECT_EQ(drain(q), (std::vector<Seen>{{{1, 2}, 10}, {{0, 1}, 20}, {{1, 2}, 11}, {{-1, -1}, 30}}));
    EXPECT_EQ(q.dropped(), 0u);
}

TEST(LiveValueQueue, RefusesValuesForPinsThePatchDoesNotHave)
{
    LiveValueQueue q(4, kPins);
    for (PinRef bad : {PinRef{2, 0}, PinRef{0, 2}, PinRef{1, 3}, PinRef{0, -1}})
        EXPECT_FALSE(q.push(value(bad, 1))) << bad.instance << "." << bad.pin;
    CrossingValue v;
    EXPECT_FALSE(q.pop(v));
}

TEST(LiveValueQueue, FullQueueKeepsTheNewestOfEachPinAndCountsTheRest)
{
    LiveValueQueue q(4, kPins);
    const uint32_t pushed = 1000;
    for (uint32_t i = 1; i <= pushed; ++i) {
        q.push(value({0, 0}, i));
        q.push(value({1, 1}, 100000 + i));
    }
    EXPECT_TRUE(q.waiting());
    auto got = drain(q);
    q.flush(); // the consumer made room: the waiting values go in
    EXPECT_FALSE(q.waiting());
    const auto rest = drain(q);
    got.insert(got.end(), rest.begin(), rest.end());

    // Each pin in order, ending with its last value; whatever is missing was counted.
    uint32_t last[2] = {0, 100000};
    for (const Seen& s : got) {
        const int k = s.to.instance;
        EXPECT_GT(s.value, last[k]) << "pin of instance " << k << " out of order";
        last[k] = s.value;
    }
    EXPECT_EQ(last[0], pushed);
    EXPECT_EQ(last[1], 100000 + pushed);
    EXPECT_EQ(q.dropped() + got.size(), 2 * pushed);
    EXPECT_GT(q.dropped(), 0u);
}

// A producer and a consumer on their own threads, as in a live run: the producer never
// allocates, the consumer sees each pin in order and the newest values arrive.
TEST(LiveValueQueue, TwoThreadsWithoutAllocationOnTheProducer)
{
    LiveValueQueue q(8, kPins);
    const uint32_t perPin = 20000;
    const PinRef pins[3] = {{0, 0}, {0, 1}, {1, 2}};
    uint64_t producerAllocations = 0;
    std::thread producer([&] {
        pmhost::AllocationCounter::Scope counting;
        const uint64_t before = pmhost::AllocationCounter::count();
        for (uint32_t i = 1; i <= perPin; ++i)
            for (const PinRef& p : pins)
                q.push(value(p, i));
        while (q.waiting()) {
            q.flush();
            std::this_thread::yield();
        }
        producerAllocations = pmhost::AllocationCounter::count() - before;
    });
    uint32_t last[3] = {0, 0, 0};
    bool ordered = true;
    CrossingValue v;
    while (last[0] < perPin || last[1] < perPin || last[2] < perPin) {
        if (!q.pop(v))
            continue;
        const int k = v.to.instance == 1 ? 2 : v.to.pin;
        ordered = ordered && valueOf(v) > last[k];
        last[k] = valueOf(v);
    }
    producer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(producerAllocations, 0u);
}

} // namespace
