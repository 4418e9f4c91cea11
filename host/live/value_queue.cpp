/*
 * Hands pin values from one producer thread to one consumer without ever blocking the producer. A
 * value is copied into its route's slot and enqueued directly only when no route is waiting.
 * Otherwise the route joins a ring of waiting routes, which flush drains from the front until the
 * queue refuses; flush runs first in every push. Replacing a waiting value keeps its route's place
 * in the ring.
 */
#include "live/value_queue.h"

#include <algorithm>
#include <cstring>

#include <readerwriterqueue/readerwriterqueue.h>

namespace pmhost {

struct ValueQueue::Queue {
    explicit Queue(size_t capacity) : values(capacity) {}
    moodycamel::ReaderWriterQueue<LiveValue> values;
};

// order_ gets at least one entry so the modulo in push and flush never divides by zero.
ValueQueue::ValueQueue(size_t capacity, size_t routes)
    : queue_(std::make_unique<Queue>(std::max<size_t>(capacity, 1))),
      slots_(routes),
      isWaiting_(routes, 0),
      order_(std::max<size_t>(routes, 1), 0)
{
}

ValueQueue::~ValueQueue() = default;

bool ValueQueue::push(uint32_t route, const void* bytes, size_t size) noexcept
{
    if (route >= slots_.size())
        return false;
    if (size > LiveValue::kMaxBytes) {
        tooLong_.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // Draining first lets older waiting values reach the queue before this one tries.
    flush();

    LiveValue& slot = slots_[route];
    if (isWaiting_[route]) {
        // The waiting value of this route is the oldest not yet sent: the new one replaces it.
        dropped_.fetch_add(1, std::memory_order_relaxed);
        slot.size = static_cast<uint32_t>(size);
        if (size > 0)
            std::memcpy(slot.bytes, bytes, size);
        return false;
    }
    slot.route = route;
    slot.size = static_cast<uint32_t>(size);
    if (size > 0)
        std::memcpy(slot.bytes, bytes, size);
    // Values wait in order: nothing overtakes one that waits.
    if (waitingCount_ == 0 && queue_->values.try_enqueue(slot))
        return true;
    isWaiting_[route] = 1;
    order_[(orderHead_ + waitingCount_) % order_.size()] = route;
    ++waitingCount_;
    return false;
}

void ValueQueue::flush() noexcept
{
    while (waitingCount_ > 0) {
        const uint32_t route = order_[orderHead_];
        if (!queue_->values.try_enqueue(slots_[route]))
            return;
        isWaiting_[route] = 0;
        orderHead_ = (orderHead_ + 1) % order_.size();
        --waitingCount_;
    }
}

bool ValueQueue::pop(LiveValue& value) noexcept
{
    return queue_->values.try_dequeue(value);
}

} // namespace pmhost
