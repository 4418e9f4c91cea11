#pragma once
// The patch's timed values and MIDI messages (its [[event]]s and MIDI files), handed to the
// engine block by block: each in the block that holds its sample, at its offset.
//
// Threads: queueDue() on the processing thread; it allocates nothing beyond what the engine's
// queue does.

#include <cstdint>

#include "engine/engine.h"
#include "patch/prepared_run.h"

namespace pmhost {

class TimedMessages {
public:
    // `run` must outlive this.
    explicit TimedMessages(const PreparedRun& run) : run_(run) {}

    // Queues every message timed before position + frames not queued yet.
    void queueDue(Engine& engine, int64_t position, int32_t frames);
    // Messages not queued yet (after the end of a run that has ended).
    int64_t remaining() const { return static_cast<int64_t>(run_.messages.size() - next_); }

private:
    const PreparedRun& run_;
    size_t next_ = 0;
};

} // namespace pmhost
