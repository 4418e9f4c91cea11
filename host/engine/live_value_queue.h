#pragma once
// The seam between a live run's two threads (engine/value_queue.h), backed the way a real-time
// host must back it: one producer thread, one consumer thread, a lock-free queue between them
// (moodycamel's ReaderWriterQueue), everything allocated up front. push and pop never allocate,
// lock or wait.
//
// A full queue: the producer does not wait and loses nothing new. The value waits in its
// route's slot on the producer's side (a route is the pin a value goes to, or the pin it
// comes from when it goes nowhere); a newer value of the same route replaces the waiting one,
// which is dropped and counted (dropped()). Waiting values go into the queue, in the order
// they started waiting, as soon as the consumer makes room: each push tries first, and the
// producer calls flush() once per cycle or tick. So every route keeps its order, and the
// newest value of each route always arrives.
//
// Threads: push() and flush() on the producer thread only, pop() on the consumer thread only;
// dropped() on any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/value_queue.h"

namespace pmhost {

class LiveValueQueue final : public ValueQueue {
public:
    // `capacity` values in flight (at least 1); instance i of the patch has
    // pinsPerInstance[i] pins.
    LiveValueQueue(size_t capacity, const std::vector<int32_t>& pinsPerInstance);
    ~LiveValueQueue() override;
    LiveValueQueue(const LiveValueQueue&) = delete;
    LiveValueQueue& operator=(const LiveValueQueue&) = delete;

    // The pin counts of a patch's instances, for the constructor.
    static std::vector<int32_t> pinsPerInstance(const Patch& patch);

    // Producer. False only for a value that names no pin of the patch (not carried).
    bool push(const CrossingValue& value) override;
    // Producer: moves waiting values into the queue while there is room.
    void flush() noexcept;
    // Producer: whether values wait for room.
    bool waiting() const noexcept { return waitingCount_ > 0; }

    // Consumer: the oldest value in the queue, if any.
    bool pop(CrossingValue& value) override;

    // Values replaced while they waited for room.
    uint64_t dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }

private:
    int32_t routeOf(const CrossingValue& value) const noexcept;

    struct Queue;
    std::unique_ptr<Queue> queue_;
    std::vector<int32_t> firstRoute_; // per instance

    // Producer side: one slot per route, and the order in which routes started waiting (a
    // ring, since each route waits at most once).
    std::vector<CrossingValue> slots_;
    std::vector<uint8_t> isWaiting_;
    std::vector<int32_t> order_;
    size_t orderHead_ = 0;
    size_t waitingCount_ = 0;

    std::atomic<uint64_t> dropped_{0};
};

} // namespace pmhost
