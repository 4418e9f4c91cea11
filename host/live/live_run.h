#pragma once
// Plays a patch in real time: an audio device (audio_device.h: a JACK client, the system's
// shared-mode audio, or the device-free clock) whose callback runs the engine (block size and
// rate the device's), the patch's panels in windows of their own on this thread (live_windows.h;
// or, with `windows` off or in a build without windows, headless, their scripts run as offline),
// values between the two through lock-free queues. With a record folder it writes what `pmhost patch` writes: a WAV per
// recorded output, the event log and (headless) the scripts' snapshots.
//
// How a run ends, and what it leaves:
// - as asked: `seconds` played, Ctrl-C, SIGTERM, SIGHUP (Windows: Ctrl-C, Ctrl-Break, the
//   console closed), the last panel window closed;
// - failed (LiveResult::failed): the device stopped (the JACK server stopped or dropped the
//   client, the system's audio stream ended) before `seconds` (or at all, without `seconds`),
//   the X display went away;
// - abandoned: a processor stalls (its process call runs longer than `stallSeconds`): the files
//   are finished, `abandon` is given the result, and the process ends with exit status 1 at
//   once (a thread stuck inside a module can be neither stopped nor waited for);
// - crashed: a fatal signal (Windows: an unhandled exception) names the processor that was
//   running (crash_report.h) and ends the process with that signal (exception code).
// Whatever the ending, even SIGKILL, the take's files stay readable: the WAV headers are kept
// current about once a second (take_headers.h) and the event log is flushed as it grows.
//
// Threads: the calling thread is the main and user-interface thread; the device's audio thread
// is the processing thread (live_processing.h).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "live/live_ports.h"
#include "patch/patch.h"
#include "session/offline_run.h"

namespace pmhost {

struct LiveResult;

struct LiveOptions {
    std::optional<double> seconds;       // none: until stopped
    std::filesystem::path recordFolder;  // empty: record nothing
    std::string device;                  // audio_device.h: empty the default, "none" the clock
    uint32_t buffer = 0;                 // frames per device block (0: the device's default)
    bool connect = true;                 // outputs to the server's playback ports (JACK)
    std::string server;                  // JACK: empty for the default server
    std::string clientName = "pmhost";   // the JACK client's name (the server may add a suffix)
    bool windows = true;                 // false: panels headless, their scripts run
    bool statusLine = false;             // redraw a status line on `out`
    double stallSeconds = 2.0;           // a process call longer than this abandons the run
    // Reports an abandoned run before the process ends (the summary a normal end prints).
    std::function<void(const LiveResult&)> abandon;
    bool controls = false;               // a control window for every processor value pin
    bool watch = true;                   // reload a module whose file is rebuilt (module_reload.h)
    // Where the values the user set (control window rows, panels' out pins) are written as a
    // state (patch/patch_state.h): at the end of a run that was not abandoned, and whenever the
    // user asks (Ctrl+S in the control window). Empty: nowhere.
    std::filesystem::path saveState;
    // The event log stops at a cycle's end once it holds this many bytes, as an offline run's.
    int64_t maxLogBytes = OfflineResult::kMaxLogBytes;
};

struct LiveResult {
    int64_t samples = 0;
    uint32_t sampleRate = 0;
    uint32_t blockSize = 0;         // the server's at the end
    uint32_t firstBlockSize = 0;    // the server's at the start
    uint64_t xruns = 0;
    uint64_t allocations = 0;       // heap allocations inside the process callback, all cycles
    uint64_t queueDrops = 0;        // values replaced while waiting for room in a queue
    int64_t lostValues = 0;         // values that could not cross at all
    int64_t lostEvents = 0;         // events refused: a processor's list for one cycle was full
    uint64_t lostFrames = 0;        // recording that did not reach the files
    uint64_t lateInputFrames = 0;   // input file frames read too late, played as silence
    uint64_t lostLogEntries = 0;
    // The event log stopped at LiveOptions::maxLogBytes: the entries left out.
    int64_t logLeftOut = 0;
    int64_t maxLogBytes = 0;
    // Connections that carried more than Engine::kMessagesPerConnection in a cycle: the
    // messages and values dropped, per connection ("a.midiOut -> b.midiIn").
    std::vector<std::pair<std::string, int64_t>> dropped;
    int snapshotsSkipped = 0;       // headless scripts' snapshots without a record folder
    int snapshotsUnpainted = 0;     // with one, in a build that cannot paint
    int reloads = 0;                // modules rebuilt and played without stopping
    int refusedReloads = 0;         // rebuilt module files that did not load or check
    std::string ended;              // why the run ended
    bool failed = false;            // it ended for a reason that is not the user's
    uint64_t libraryMessages = 0;   // what the device's library reported (kept off the terminal)
    std::string lastLibraryMessage;
    std::string libraryName;        // "libjack"
    std::vector<std::filesystem::path> files;
    std::string stateError;         // why the state could not be saved (the take is whole)
};

// HostError for a device that is not there (a JACK server that is not running, no audio
// device), a missing display when the patch has panels (and windows are on), an audio file at
// another rate than the device's, and files that cannot be written. The run prepares the patch's
// times at the device's rate and block size (prepared_run.h); `patch` is changed only by a
// reload, which moves it onto copies of its modules (module_reload.h).
LiveResult playLive(Patch& patch, const LivePorts& ports, const LiveOptions& options, std::ostream& out);

} // namespace pmhost
