#include "audio/settled_outputs.h"

#include <algorithm>

namespace pmhost {

void SettledOutputs::add(int32_t pin, float* buffer, int32_t capacity)
{
    for (Output& o : outputs_)
        if (o.pin == pin) {
            o.buffer = buffer;
            o.capacity = capacity;
            if (o.declaredOnce && !o.streaming)
                std::fill_n(buffer, capacity, o.value);
            return;
        }
    Output o;
    o.pin = pin;
    o.buffer = buffer;
    o.capacity = capacity;
    outputs_.push_back(o);
}

void SettledOutputs::declared(int32_t pin, int32_t offset, bool streaming)
{
    for (Output& o : outputs_) {
        if (o.pin != pin)
            continue;
        if (streaming) {
            o.at = -1;
            o.redeclared = false;
        } else {
            o.redeclared = o.declaredOnce && !o.streaming;
            o.at = offset;
            pending_ = true;
        }
        o.declaredOnce = true;
        o.streaming = streaming;
        return;
    }
}

void SettledOutputs::fillHeads()
{
    for (Output& o : outputs_) {
        if (o.head > 0 && o.declaredOnce && !o.streaming)
            std::fill_n(o.buffer, o.head, o.value);
        o.head = 0;
    }
    headsPending_ = false;
}

void SettledOutputs::clearUnsettled(int32_t frames)
{
    for (Output& o : outputs_)
        if (!o.declaredOnce || o.streaming)
            std::fill_n(o.buffer, std::min(frames, o.capacity), 0.0f);
}

bool SettledOutputs::settle(int32_t frames, bool sleepRequested)
{
    bool anyChanged = false;
    for (Output& o : outputs_) {
        o.changed = false;
        const bool settled = o.declaredOnce && !o.streaming;
        if (settled && o.at >= 0 && frames > 0) {
            const float before = o.value;
            o.value = o.buffer[std::min(o.at, std::min(frames, o.capacity) - 1)];
            o.changed = o.redeclared && o.value != before;
            o.changedAt = o.at;
            anyChanged = anyChanged || o.changed;
        }
        if (sleepRequested) {
            if (settled) {
                const int32_t from = o.at >= 0 ? std::min(o.at, o.capacity) : 0;
                std::fill(o.buffer + from, o.buffer + o.capacity, o.value);
                o.head = from;
                headsPending_ = headsPending_ || from > 0;
            } else {
                std::fill(o.buffer + std::min(frames, o.capacity), o.buffer + o.capacity, 0.0f);
                clearUnsettled_ = true;
            }
        }
        if (frames > 0) {
            o.at = -1;
            o.redeclared = false;
        }
    }
    if (frames > 0)
        pending_ = false;
    return anyChanged;
}

float SettledOutputs::value(int32_t pin) const
{
    for (const Output& o : outputs_)
        if (o.pin == pin)
            return o.value;
    return 0.0f;
}

bool SettledOutputs::isSettled(int32_t pin) const
{
    for (const Output& o : outputs_)
        if (o.pin == pin)
            return o.declaredOnce && !o.streaming;
    return false;
}

} // namespace pmhost
