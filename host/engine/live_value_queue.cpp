/*
 * Carries values from one producer thread to one consumer thread through a fixed-size lock-free
 * queue. When the queue is full, values are held on the producer's side instead, in one slot per
 * route. Routes number every pin of every instance in a single flat range, found through
 * per-instance starting offsets. A ring records the order in which routes started waiting, and
 * push and flush always empty that ring front first. Because of this, a value never overtakes an
 * older waiting one.
 */
#include "engine/live_value_queue.h"

#include <algorithm>

#include <readerwriterqueue/readerwriterqueue.h>

namespace pmhost {

struct LiveValueQueue::Queue {
    explicit Queue(size_t capacity) : values(capacity) {}
    moodycamel::ReaderWriterQueue<CrossingValue> values;
};

// A capacity of 0 is raised to 1.
LiveValueQueue::LiveValueQueue(size_t capacity, const std::vector<int32_t>& pinsPerInstance)
    : queue_(std::make_unique<Queue>(std::max<size_t>(capacity, 1)))
{
    // Prefix sums of the pin counts. Pins {3, 0, 2} give firstRoute_ {0, 3, 3, 5} and 5 routes, so
    // instance 2, pin 1 is route 4; a negative count counts as 0.
    int32_t routes = 0;
    for (int32_t pins : pinsPerInstance) {
        firstRoute_.push_back(routes);
        routes += std::max(pins, 0);
    }
    firstRoute_.push_back(routes);
    slots_.resize(static_cast<size_t>(routes));
    isWaiting_.assign(static_cast<size_t>(routes), 0);
    // At least one slot, so the modulo in push and flush never divides by zero when the patch has
    // no pins.
    order_.assign(std::max<size_t>(static_cast<size_t>(routes), 1), 0);
}

LiveValueQueue::~LiveValueQueue() = default;

std::vector<int32_t> LiveValueQueue::pinsPerInstance(const Patch& patch)
{
    std::vector<int32_t> pins;
    for (const PatchInstance& instance : patch.instances)
        pins.push_back(instance.plugin ? static_cast<int32_t>(instance.plugin->pins.size()) : 0);
    return pins;
}

int32_t LiveValueQueue::routeOf(const CrossingValue& value) const noexcept
{
    // The destination pin is the route when there is one; otherwise the sending pin is.
    const PinRef& pin = value.to.instance >= 0 ? value.to : value.from;
    if (pin.instance < 0 || static_cast<size_t>(pin.instance) + 1 >= firstRoute_.size() || pin.pin < 0)
        return -1;
    const int32_t route = firstRoute_[static_cast<size_t>(pin.instance)] + pin.pin;
    // A pin past its instance's count gives no route: with 3 pins on instance 0, pin 3 gives 0 +
    // 3, which is not below 3, so the result is -1.
    return route < firstRoute_[static_cast<size_t>(pin.instance) + 1] ? route : -1;
}

bool LiveValueQueue::push(const CrossingValue& value)
{
    const int32_t route = routeOf(value);
    if (route < 0)
        return false;
    // Waiting values go first, so older values get any room the consumer has made before the new
    // one is considered.
    flush();

    CrossingValue& slot = slots_[static_cast<size_t>(route)];
    if (isWaiting_[static_cast<size_t>(route)]) {
        // The waiting value of this route is the oldest not yet sent: the new one replaces it.
        dropped_.fetch_add(1, std::memory_order_relaxed);
        slot = value;
        return true;
    }
    // Values wait in order: nothing overtakes one that waits.
    if (waitingCount_ == 0 && queue_->values.try_enqueue(value))
        return true;
    // The queue is full, or older values still wait: the value is parked in its route's slot and
    // the route goes to the back of the ring.
    slot = value;
    isWaiting_[static_cast<size_t>(route)] = 1;
    // The ring cannot overrun, because each route waits at most once and the ring has one slot per
    // route.
    order_[(orderHead_ + waitingCount_) % order_.size()] = route;
    ++waitingCount_;
    return true;
}

void LiveValueQueue::flush() noexcept
{
    while (waitingCount_ > 0) {
        const int32_t route = order_[orderHead_];
        // Stops at the first value that does not fit, so later waiting values keep their place
        // behind it.
        if (!queue_->values.try_enqueue(slots_[static_cast<size_t>(route)]))
            return;
        isWaiting_[static_cast<size_t>(route)] = 0;
        orderHead_ = (orderHead_ + 1) % order_.size();
        --waitingCount_;
    }
}

bool LiveValueQueue::pop(CrossingValue& value)
{
    return queue_->values.try_dequeue(value);
}

} // namespace pmhost
