/*
 * Holds a settled value for each of a processor's audio outputs, fills their buffers with it
 * around sleep, and can check that rendered samples keep it. declared updates the Output with the
 * matching pin and, while checking, appends to this block's declaration list. afterProcess calls
 * settle, which reads each new value from the buffer at its declaration offset. On a sleep request
 * it fills to the buffer's end and leaves a head span for fillHeads. checkClaims replays the
 * block's declarations in order against the buffer. Every lookup is a linear scan of outputs_ by
 * pin.
 */
#include "audio/settled_outputs.h"

#include <algorithm>
#include <cmath>

#include "audio/unwritten_sample.h"

namespace pmhost {

void SettledOutputs::add(int32_t pin, float* buffer, int32_t capacity)
{
    for (Output& o : outputs_)
        if (o.pin == pin) {
            o.buffer = buffer;
            o.capacity = capacity;
            // A settled pin that gets a new buffer fills all of it with the held value at once, so
            // the new buffer already reads that value.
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
    // Once the reserved list is full, later declarations are dropped rather than allocating, so
    // checkClaims sees only the first perBlock of each block.
    if (checking_ && declarations_.size() < declarations_.capacity())
        declarations_.push_back({pin, offset, streaming});
    for (Output& o : outputs_) {
        if (o.pin != pin)
            continue;
        if (streaming) {
            o.at = -1;
            o.redeclared = false;
        } else {
            // Only a settled-to-settled redeclaration can report a change. A first declaration, or
            // one after streaming, takes its value with no change flagged.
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
        // The samples before the declaration in the request block still held what the processor
        // rendered. The first asleep block overwrites them, and head then drops to 0, so later
        // asleep blocks skip this.
        if (o.head > 0 && o.declaredOnce && !o.streaming)
            std::fill_n(o.buffer, o.head, o.value);
        o.head = 0;
    }
    headsPending_ = false;
}

void SettledOutputs::markOutputs(int32_t frames)
{
    for (Output& o : outputs_)
        std::fill_n(o.buffer, std::min(frames, o.capacity), unwrittenSample());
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
            // The offset is clamped to the last rendered sample. A declaration at 300 in a
            // 256-frame block with a 512-sample buffer reads buffer[255].
            o.value = o.buffer[std::min(o.at, std::min(frames, o.capacity) - 1)];
            o.changed = o.redeclared && o.value != before;
            o.changedAt = o.at;
            anyChanged = anyChanged || o.changed;
        }
        if (sleepRequested) {
            if (settled) {
                // A pin declared in an earlier block fills from 0. One declared at offset 100
                // fills 100 to capacity and leaves 0 to 99 for fillHeads.
                const int32_t from = o.at >= 0 ? std::min(o.at, o.capacity) : 0;
                std::fill(o.buffer + from, o.buffer + o.capacity, o.value);
                o.head = from;
                headsPending_ = headsPending_ || from > 0;
            } else {
                // Unsettled outputs keep their rendered samples and zero only the tail past
                // frames. clearUnsettled_ stays set from then on, so beforeProcess clears them
                // before every later awake call.
                std::fill(o.buffer + std::min(frames, o.capacity), o.buffer + o.capacity, 0.0f);
                clearUnsettled_ = true;
            }
        }
        // A zero-frame call keeps at, redeclared and pending_, so its declaration is taken on the
        // next call that has samples.
        if (frames > 0) {
            o.at = -1;
            o.redeclared = false;
        }
    }
    if (frames > 0)
        pending_ = false;
    return anyChanged;
}

void SettledOutputs::enableClaimCheck(bool callerMarks, size_t perBlock)
{
    checking_ = true;
    callerMarks_ = callerMarks;
    declarations_.reserve(perBlock);
    brokenClaims_.reserve(outputs_.size() + 1);
}

void SettledOutputs::checkSpan(Output& o, int64_t blockStart, int32_t begin, int32_t end, float held, int64_t since)
{
    if (o.claimBroken || isUnwritten(held))
        return;
    end = std::min(end, o.capacity);
    for (int32_t i = std::max(begin, 0); i < end; ++i) {
        // A difference 100 dB below the value (rounding in a decay that has all but ended) is
        // let pass; anything larger is a change the held value hides.
        const float s = o.buffer[i];
        // With held 0.5 the tolerance is 0.000005. With held 0.001 the floor of 1 gives 0.00001.
        if (isUnwritten(s) || std::fabs(s - held) <= 1e-5f * std::max(1.0f, std::fabs(held)))
            continue;
        o.claimBroken = true;
        if (brokenClaims_.size() < brokenClaims_.capacity())
            brokenClaims_.push_back({o.pin, since, blockStart + i, held, s});
        return;
    }
}

void SettledOutputs::checkClaims(int64_t blockStart, int32_t frames)
{
    if (!checking_)
        return;
    for (Output& o : outputs_) {
        bool settled = o.claimed;
        int32_t from = 0;
        float held = o.value;
        int64_t since = o.claimedAt;
        // Each declaration of this pin closes the span checked against the previous held value. A
        // settled one then starts a new span just after its own sample. Example: an output claimed
        // from an earlier block and declared settled at 64 has 0 to 63 checked against the old
        // value, then 65 to the end against buffer[64].
        for (const Declaration& d : declarations_) {
            if (d.pin != o.pin)
                continue;
            if (settled)
                checkSpan(o, blockStart, from, d.offset, held, since);
            settled = !d.streaming;
            if (settled && frames > 0) {
                held = o.buffer[std::min(d.offset, std::min(frames, o.capacity) - 1)];
                from = d.offset + 1;
                since = blockStart + d.offset;
            }
        }
        if (settled)
            checkSpan(o, blockStart, from, frames, held, since);
        o.claimed = settled;
        o.claimedAt = since;
        // Without caller marking, unwritten markers left in the rendered part become silence
        // before anything reads the output.
        if (!callerMarks_)
            std::replace_if(o.buffer, o.buffer + std::min(frames, o.capacity), isUnwritten, 0.0f);
    }
    declarations_.clear();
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
