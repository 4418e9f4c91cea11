#pragma once
// The seam between the processing side of a patch (Engine, on the processing thread) and its
// panel side (PanelSide, on the user-interface thread). Values cross it only through two
// ValueQueues, one for each direction, so a live host can back them with lock-free
// single-producer single-consumer queues and run the two sides on their own threads; the
// offline run backs them with PlainValueQueue and runs both sides on one thread, one after
// the other, between blocks.
//
//   panel pinTransmit --> PanelSide --(toProcessors)--> Engine: kind 100 at the start of the
//                                                               next block it processes
//   processor output  --> Engine ---(toPanels)-------> PanelSide: setPin + notifyPin when the
//                                                               user-interface thread drains it
//
// Each side only pushes into one queue and pops from the other. push and pop must neither
// block nor allocate; a queue that is full refuses the value (push returns false) and the
// pushing side counts it as lost.

#include <array>
#include <cstdint>
#include <vector>

#include "patch/patch.h"

namespace pmhost {

// The largest value that crosses (a text pin of up to 128 UTF-16 code units).
inline constexpr int32_t kMaxCrossingValueBytes = 256;

struct CrossingValue {
    PinRef from;       // the pin that sent it
    PinRef to;         // the pin it goes to; instance -1 when it goes nowhere (only logged)
    int64_t time = 0;  // sample time at which it was sent (panels: when the engine took it)
    int32_t size = 0;
    std::array<uint8_t, kMaxCrossingValueBytes> bytes{};
};

class ValueQueue {
public:
    virtual ~ValueQueue() = default;
    // Adds `value` at the back; false when the queue is full. Called by the producing side only.
    virtual bool push(const CrossingValue& value) = 0;
    // Takes the value at the front into `value`; false when empty. Called by the consuming side only.
    virtual bool pop(CrossingValue& value) = 0;
};

// A queue for one thread: a ring of fixed capacity, allocated once.
class PlainValueQueue final : public ValueQueue {
public:
    explicit PlainValueQueue(size_t capacity = 1024) : ring_(capacity) {}
    bool push(const CrossingValue& value) override
    {
        if (count_ == ring_.size())
            return false;
        ring_[(head_ + count_) % ring_.size()] = value;
        ++count_;
        return true;
    }
    bool pop(CrossingValue& value) override
    {
        if (count_ == 0)
            return false;
        value = ring_[head_];
        head_ = (head_ + 1) % ring_.size();
        --count_;
        return true;
    }
    size_t size() const { return count_; }

private:
    std::vector<CrossingValue> ring_;
    size_t head_ = 0;
    size_t count_ = 0;
};

} // namespace pmhost
