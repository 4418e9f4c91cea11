// The queues between the audio thread and the panels' thread: order, the newest value of each
// route always arriving, drops counted, nothing allocated by the producer.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "core/allocation_counter.h"
#include "live/value_queue.h"

namespace {

using pmhost::LiveValue;
using pmhost::ValueQueue;

bool push(ValueQueue& q, uint32_t route, uint32_t value)
{
    return q.push(route, &value, sizeof value);
}

uint32_t valueOf(const LiveValue& v)
{
    uint32_t x = 0;
    std::memcpy(&x, v.bytes, sizeof x);
    return x;
}

std::vector<std::pair<uint32_t, uint32_t>> drain(ValueQueue& q)
{
    std::vector<std::pair<uint32_t, uint32_t>> out;
    LiveValue v;
    while (q.pop(v))
        out.emplace_back(v.route, valueOf(v));
    return out;
}

TEST(ValueQueue, CarriesValuesInOrderWhileThereIsRoom)
{
    ValueQueue q(16, 3);
    push(q, 0, 10);
    push(q, 2, 20);
    push(q, 0, 11);
    const uint8_t text[] = {'h', 0, 'i', 0};
    q.push(1, text, sizeof text);

    LiveValue v;
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(q.pop(v));
        seen.emplace_back(v.route, valueOf(v));
    }
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 10}, {2, 20}, {0, 11}}));
    ASSERT_TRUE(q.pop(v));
    EXPECT_EQ(v.route, 1u);
    ASSERT_EQ(v.size, 4u);
    EXPECT_EQ(std::memcmp(v.bytes, text, 4), 0);
    EXPECT_FALSE(q.pop(v));
    EXPECT_EQ(q.dropped(), 0u);
}

TEST(ValueQueue, FullQueueKeepsTheNewestOfEachRouteAndCountsTheRest)
{
    ValueQueue q(4, 2);
    const uint32_t pushed = 1000;
    for (uint32_t i = 1; i <= pushed; ++i) {
        push(q, 0, i);
        push(q, 1, 100000 + i);
    }
    EXPECT_TRUE(q.waiting());
    auto got = drain(q);
    q.flush(); // the consumer made room: the waiting values go in
    EXPECT_FALSE(q.waiting());
    const auto rest = drain(q);
    got.insert(got.end(), rest.begin(), rest.end());

    // Every route in order, ending with its last value; whatever is missing was counted.
    uint32_t last[2] = {0, 100000};
    for (const auto& [route, value] : got) {
        ASSERT_LT(route, 2u);
        EXPECT_GT(value, last[route]) << "route " << route << " out of order";
        last[route] = value;
    }
    EXPECT_EQ(last[0], pushed);
    EXPECT_EQ(last[1], 100000 + pushed);
    EXPECT_EQ(q.dropped() + got.size(), 2 * pushed);
    EXPECT_GT(q.dropped(), 0u);
}

TEST(ValueQueue, ValuesThatCannotTravelAreCountedNotCut)
{
    ValueQueue q(4, 1);
    std::vector<uint8_t> big(LiveValue::kMaxBytes + 1, 7);
    EXPECT_FALSE(q.push(0, big.data(), big.size()));
    EXPECT_FALSE(push(q, 5, 1)); // no such route
    EXPECT_EQ(q.tooLong(), 1u);
    LiveValue v;
    EXPECT_FALSE(q.pop(v));
}

// A producer and a consumer on their own threads, as in a live run: the producer never
// allocates, the consumer sees each route in order and the newest values arrive.
TEST(ValueQueue, TwoThreadsWithoutAllocationOnTheProducer)
{
    ValueQueue q(8, 3);
    const uint32_t perRoute = 20000;
    uint64_t producerAllocations = 0;
    std::thread producer([&] {
        pmhost::AllocationCounter::Scope counting;
        const uint64_t before = pmhost::AllocationCounter::count();
        for (uint32_t i = 1; i <= perRoute; ++i)
            for (uint32_t r = 0; r < 3; ++r)
                push(q, r, i);
        while (q.waiting()) {
            q.flush();
            std::this_thread::yield();
        }
        producerAllocations = pmhost::AllocationCounter::count() - before;
    });
    uint32_t last[3] = {0, 0, 0};
    bool ordered = true;
    LiveValue v;
    while (last[0] < perRoute || last[1] < perRoute || last[2] < perRoute) {
        if (!q.pop(v))
            continue;
        ordered = ordered && valueOf(v) > last[v.route];
        last[v.route] = valueOf(v);
    }
    producer.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(producerAllocations, 0u);
}

} // namespace
