#pragma once
// Plays a patch in real time: a JACK client whose process callback runs the engine (block size
// and rate the server's), the patch's panels in windows of their own on this thread, values
// between the two through lock-free queues. Runs until Ctrl-C, the last panel window is
// closed, `seconds` have played, or the server goes away. With a record folder it writes what
// `pmhost patch` writes: a WAV per recorded output and the event log.
//
// Threads: the calling thread is the main and user-interface thread; JACK's thread is the
// processing thread (live_processing.h).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "live/live_ports.h"
#include "patch/patch.h"

namespace pmhost {

struct LiveOptions {
    std::optional<double> seconds;       // none: until stopped
    std::filesystem::path recordFolder;  // empty: record nothing
    bool connect = true;                 // outputs to the server's playback ports
    std::string server;                  // empty: the default server
    bool statusLine = false;             // redraw a status line on `out`
    bool controls = false;               // a control window for every processor value pin
    bool watch = true;                   // reload a module whose file is rebuilt (module_reload.h)
};

struct LiveResult {
    int64_t samples = 0;
    uint32_t sampleRate = 0;
    uint32_t blockSize = 0;
    uint64_t xruns = 0;
    uint64_t allocations = 0;       // heap allocations inside the process callback, all cycles
    uint64_t queueDrops = 0;        // values replaced while waiting for room in a queue
    int64_t lostValues = 0;         // values that could not cross at all
    uint64_t lostFrames = 0;        // recording that did not reach the files
    uint64_t lostLogEntries = 0;
    int reloads = 0;                // modules rebuilt and played without stopping
    int refusedReloads = 0;         // rebuilt module files that did not load or check
    std::string ended;              // why the run ended
    std::vector<std::filesystem::path> files;
};

// HostError for a server that is not running, a missing display when the patch has panels,
// an audio file at another rate than the server's, and files that cannot be written.
// `patch` is set to the server's rate and block size (its timed events keep their times).
LiveResult playLive(Patch& patch, const LivePorts& ports, const LiveOptions& options, std::ostream& out);

} // namespace pmhost
