/*
 * Hands the prepared run's timed messages to the engine in sample order, block by block.
 */
#include "session/timed_messages.h"

#include <algorithm>

namespace pmhost {

// next_ only moves forward: at position 512 with 256 frames, a message at sample 600 is queued at
// offset 88, and an earlier one at offset 0.
void TimedMessages::queueDue(Engine& engine, int64_t position, int32_t frames)
{
    for (; next_ < run_.messages.size() && run_.messages[next_].sample < position + frames; ++next_) {
        const TimedMessage& m = *run_.messages[next_].message;
        const int64_t sample = run_.messages[next_].sample;
        engine.queueMessage(m.to, static_cast<int32_t>(std::max<int64_t>(sample - position, 0)), m.midi,
                            m.bytes.data(), static_cast<int32_t>(m.bytes.size()));
    }
}

} // namespace pmhost
