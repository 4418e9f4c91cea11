#pragma once
// Runs a patch offline from start to end: feeds its audio inputs (test signals, audio files
// read as the run goes), its timed values and MIDI messages, and its panel scripts at their
// sample times; writes each [[record]] to a WAV file, the panel snapshots to PNG files (builds
// that can paint) and the event log to events.jsonl, all in one output folder. The same patch
// gives the same files, byte for byte. Memory is the buffers', whatever the length.
//
// The run lasts `seconds` (the options', else the patch's), else as long as the longest input
// file plus the patch's tail, else one second (Patch::totalSamples). An input file's length is
// the data it holds, not what its header claims: a file of unknown length (a streamed FLAC, say)
// is read to the end of its data, and one whose header claims more ends where its data does.
//
// Recorded files and the event log appear whole when the run ends or not at all: they are
// written under temporary names and renamed at the end. A run that fails removes them; the
// error then says what it left (snapshots already painted), or that it left nothing.
//
// Between blocks, in this order: values processors sent to panels are delivered; script steps
// due by then run (a step at sample s runs at the first block boundary at or after s, steps of
// one boundary in the order of their times, then as written); what panels sent reaches the
// processors at the start of the block that follows.
//
// Runs on the calling thread, which plays both the processing and the user-interface thread.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "patch/patch.h"
#include "session/output_activity.h"

namespace pmhost {

struct OfflineOptions {
    std::filesystem::path outputFolder = "out";
    std::optional<double> seconds;  // instead of the patch's
    bool eventLog = true;           // write events.jsonl (a run on files alone may leave it out)
    // Called after every block with the samples done and the samples in all. What it throws
    // ends the run as a failure does (a user's interruption, say): nothing temporary is left.
    std::function<void(int64_t done, int64_t total)> progress;
    // Hold processors to their settled declarations (EngineOptions::checkSettledClaims).
    bool check = false;
};

// A MIDI message that crossed the host, for the summary.
struct MidiCrossing {
    int64_t sample = 0;
    std::string from;
    std::string to;
    std::string bytes;  // "90 3C 64"
};

// An input file whose data ended before its header said (a header that claims more than the
// file holds, one that claims no length, or a file cut short while the run read it).
struct InputEndedEarly {
    std::string file;         // as the patch names it
    int64_t claimed = 0;      // samples, at the run's rate, as the header says
    int64_t dataEnd = 0;      // samples of data there were
    bool lengthUnknown = false; // the header gave no length
};

struct OfflineResult {
    int64_t samples = 0;
    int64_t blocks = 0;
    bool lengthStated = false;  // by `seconds` (the options' or the patch's)
    std::vector<OutputActivity> outputs;  // per recorded pin
    std::vector<MidiCrossing> midi;       // the first kKeptMidi
    int64_t moreMidi = 0;                 // MIDI messages after those
    std::vector<std::filesystem::path> files;  // written, in order
    int snapshotsSkipped = 0;                  // builds that cannot paint
    int64_t logLines = 0;
    // The event log stops at a block's end once it holds kMaxLogBytes: the entries left out.
    int64_t logLeftOut = 0;
    static constexpr int64_t kMaxLogBytes = int64_t(128) << 20;
    // Connections that carried more than Engine::kMessagesPerConnection in a block: the
    // messages and values dropped, per connection ("a.midiOut -> b.midiIn").
    std::vector<std::pair<std::string, int64_t>> dropped;
    uint64_t allocationsPerBlockWork = 0;      // inside the engine's process, all blocks
    int64_t lostValues = 0;
    int64_t unusedSteps = 0;  // events and script steps timed after the end of the run
    size_t filesRead = 0;     // audio files read, each once
    std::vector<std::string> brokenClaims;  // with OfflineOptions::check: Engine::brokenSettledClaims
    std::vector<InputEndedEarly> inputsEndedEarly;
    // Recorded files of an integer format, and the NaN samples written to each as 0.
    std::vector<std::pair<std::filesystem::path, int64_t>> notANumber;

    static constexpr size_t kKeptMidi = 64;
};

// HostError naming the file for a file that cannot be read or written, or what failed.
OfflineResult runOffline(const Patch& patch, const OfflineOptions& options);

} // namespace pmhost
