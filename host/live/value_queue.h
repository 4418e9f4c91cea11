#pragma once
// Carries pin values one way between two threads of a live run: from the audio thread to the
// panels' thread, or back. One producer thread, one consumer thread, a lock-free queue between
// them (moodycamel's ReaderWriterQueue), everything allocated up front: push and pop never
// allocate, lock or wait.
//
// A value names its route (the connection it travels on, numbered by whoever builds the queue)
// and carries up to kMaxBytes bytes of the pin's wire form.
//
// A full queue: the producer does not wait. The value waits in its route's slot on the
// producer's side; a newer value of the same route replaces the waiting one, which is dropped
// and counted (dropped()). Waiting values go into the queue, in the order they started
// waiting, as soon as the consumer makes room (each push, and flush(), try first). So every
// route keeps its order, and the newest value of each route always arrives.
//
// Threads: push() and flush() on the producer thread only, pop() on the consumer thread only;
// the counters on any thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pmhost {

struct LiveValue {
    static constexpr size_t kMaxBytes = 512;

    uint32_t route = 0;
    uint32_t size = 0;
    uint8_t bytes[kMaxBytes];
};

class ValueQueue {
public:
    // `capacity` values in flight (at least 1), routes 0 to `routes` - 1.
    ValueQueue(size_t capacity, size_t routes);
    ~ValueQueue();
    ValueQueue(const ValueQueue&) = delete;
    ValueQueue& operator=(const ValueQueue&) = delete;

    // Producer. A route out of range is ignored; a value longer than kMaxBytes is not sent
    // and counted (tooLong()). Returns whether the value went straight into the queue.
    bool push(uint32_t route, const void* bytes, size_t size) noexcept;
    // Producer: moves waiting values into the queue while there is room.
    void flush() noexcept;
    // Producer: whether values wait for room.
    bool waiting() const noexcept { return waitingCount_ > 0; }

    // Consumer: the oldest value in the queue, if any.
    bool pop(LiveValue& value) noexcept;

    // Values replaced while they waited, and values too long to carry.
    uint64_t dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }
    uint64_t tooLong() const noexcept { return tooLong_.load(std::memory_order_relaxed); }

private:
    struct Queue;
    std::unique_ptr<Queue> queue_;

    // Producer side: one slot per route, and the order in which routes started waiting (a
    // ring, since each route waits at most once).
    std::vector<LiveValue> slots_;
    std::vector<uint8_t> isWaiting_;
    std::vector<uint32_t> order_;
    size_t orderHead_ = 0;
    size_t waitingCount_ = 0;

    std::atomic<uint64_t> dropped_{0};
    std::atomic<uint64_t> tooLong_{0};
};

} // namespace pmhost
