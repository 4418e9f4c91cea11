#pragma once
// A patch: module files, the instances made of their classes, the connections between pins,
// and what the patch feeds in and records. This is the resolved form: every name has been
// checked against the modules' pin descriptions, so instances point at their description and
// pins are indexes. patch_reader.h builds one from a TOML file (format: docs/patches.md).
//
// Plain data, resolved once and then only read: times stay in the patch's own units, and a run
// turns them into samples at its own rate (prepared_run.h). Built and read on one thread; the
// engine takes it by const reference and the patch must outlive the engine (it holds the
// loaded module libraries).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "description/described_module.h"
#include "description/pin_description.h"
#include "io/audio_file_reader.h"
#include "io/test_signal.h"
#include "io/wav_file.h"

namespace pmhost {

// Where something is written in the patch file, for reports (1-based; 0 when unknown).
struct SourcePlace {
    int line = 0;
    int column = 0;
};

// A time as the patch gives it: in seconds ("at", a MIDI file's events) or as a sample at the
// patch's own rate ("sample").
struct PatchTime {
    double seconds = 0;  // when inSeconds
    int64_t sample = 0;  // otherwise
    bool inSeconds = false;

    static PatchTime ofSeconds(double s) { return {s, 0, true}; }
    static PatchTime ofSample(int64_t s) { return {0, s, false}; }
    // The sample it falls on in a run at `rate` Hz of a patch at `patchRate` Hz, rounded once;
    // a time past any run stays past it (kLastSample).
    int64_t sampleAt(int32_t rate, int32_t patchRate) const;
};

struct PatchSettings {
    int32_t sampleRate = 48000;
    int32_t blockSize = 64;
    // The length of an offline run; none: the longest input file, plus `tail` (one second when
    // the patch reads no file).
    std::optional<double> seconds;
    double tail = 0;  // seconds after the longest input file
};

struct PatchModule {
    std::string name;  // the patch's name for it
    std::filesystem::path file;
    // Shared with whoever else holds the module (a caller reading many patches against the
    // same modules); never null in a patch.
    std::shared_ptr<const DescribedModule> loaded;
};

struct PatchInstance {
    std::string name;
    int32_t module = 0;  // index into Patch::modules
    const PluginDescription* plugin = nullptr;  // in the module's description
    PluginKind kind = PluginKind::Processor;
    // Panels: the size they are laid out at.
    int32_t width = 100;
    int32_t height = 60;
    SourcePlace place;

    bool isPanel() const { return kind == PluginKind::Panel; }
    const PinDescription& pin(int32_t index) const { return plugin->pins[static_cast<size_t>(index)]; }
};

// The latest sample any run reaches: times past it (and input files whose header gives no
// length) are held at it.
inline constexpr int64_t kLastSample = int64_t(1) << 62;

// The instances a patch may have: each holds its processor's or panel's state and buffers (some
// 40 KB), so the limit keeps a patch's memory to a few hundred MB.
inline constexpr size_t kMaxInstances = 4096;

struct PinRef {
    int32_t instance = -1;
    int32_t pin = -1;
    bool operator==(const PinRef&) const = default;
};

// A connection from a pin that sends (a processor's output, a panel's out pin) to a pin that
// takes it (a processor's input, any panel pin).
struct PatchConnection {
    PinRef from;
    PinRef to;
    // False for a link the description supplies (sendsTo, receivesFrom) and the patch kept.
    bool written = true;
    SourcePlace place;
};

// Audio fed into a processor's audio input from outside: a test signal or one channel of an
// audio file, at the patch's rate or converted to it (the patch said `resample`). Inputs naming
// the same file share one AudioFileInfo, and a run reads that file once for all of them.
struct AudioFeed {
    PinRef to;
    std::optional<io::TestSignal> signal;
    std::shared_ptr<const io::AudioFileInfo> file;  // when not a signal: its header
    int32_t channel = 0;  // of the file, from 0
    bool resample = false;  // the file may be converted from another rate
    std::string text;     // as written, for reports
    SourcePlace place;

    // Whether the feed changes from sample to sample (streaming), as the input is told.
    bool streaming() const { return !signal || signal->kind != io::TestSignal::Kind::dc; }
};

// A timed value or MIDI message for a processor's input.
struct TimedMessage {
    PatchTime time;
    PinRef to;
    bool midi = false;  // a MIDI message (kind 103), else a value (kind 100)
    std::vector<uint8_t> bytes;
    SourcePlace place;
};

// One step of a panel script, or a value for a panel pin, at a sample time.
struct PanelAction {
    enum class Kind { PointerDown, PointerMove, PointerUp, Hover, Leave, SetPin, Snapshot };
    PatchTime time;
    int32_t instance = 0;
    Kind kind = Kind::PointerDown;
    int32_t flags = 0;
    float x = 0;
    float y = 0;
    int32_t pin = 0;             // SetPin
    std::vector<uint8_t> bytes;  // SetPin
    std::string file;            // Snapshot: PNG file name, relative to the output folder
    int32_t width = 0;           // Snapshot: size, 0 for the panel's own
    int32_t height = 0;
    SourcePlace place;
    // A step of a [[script]]; false for an [[event]] that sets a panel pin. A live run leaves
    // the scripts to the user and plays only the events.
    bool scripted = false;
};

// Audio outputs written to one audio file (its type by its extension), one channel each in the
// order given (interleaved).
struct RecordedOutput {
    std::vector<PinRef> from;
    std::string file;  // relative to the output folder
    io::SampleFormat format = io::SampleFormat::Float32;
    bool dither = true;  // PCM formats: dithered, else rounded to the nearest step
    SourcePlace place;
};

// A processor pin a live run connects to the sound server, as the patch's [live] table lists
// it; the port takes its name.
struct LivePort {
    PinRef pin;
    std::string name;  // "instance.pin", as written
};

// The [live] table: what `pmhost play` connects to the sound server (docs/patches.md). An
// offline run has no use for it.
struct PatchLive {
    std::vector<LivePort> outputs;  // audio outputs -> output ports
    std::vector<LivePort> inputs;   // input ports -> audio inputs
    std::vector<LivePort> midi;     // MIDI input ports -> MIDI inputs
    // Whether the table lists "outputs"; without, the outputs the patch records play.
    bool outputsListed = false;
};

// An input file (audio or MIDI) and how long it lasts at the patch's rate (once converted, for
// an audio file at another rate), for the length of a run and its summary. One entry per file,
// however many inputs use it.
struct InputFileLength {
    std::filesystem::path file;  // as opened (no output of the run may be written over it)
    std::string text;  // as written
    int64_t samples = 0;
    int32_t convertedFrom = 0;  // an audio file converted to the patch's rate: its own rate
    SourcePlace place;
};

struct Patch {
    std::filesystem::path file;  // the patch file, for reports
    PatchSettings settings;
    std::vector<PatchModule> modules;
    std::vector<PatchInstance> instances;
    std::vector<PatchConnection> connections;
    std::vector<AudioFeed> audioFeeds;
    std::vector<TimedMessage> messages;  // by time; ties in the order written
    std::vector<PanelAction> actions;    // by time; ties in the order written
    std::vector<RecordedOutput> outputs;
    std::vector<InputFileLength> inputFiles;
    PatchLive live;

    // "instance.pin", as reports and the event log name it.
    std::string pinName(PinRef pin) const;
    // The instance of that name, or -1.
    int32_t findInstance(const std::string& name) const;
    // The length of an offline run: `seconds` when set, else the longest input file plus the
    // tail, else one second.
    int64_t totalSamples() const;
};

// A patch of one instance, named `name`, of one class of a module (the first of `kind` when
// `identifier` is empty), with nothing connected: what the single-module commands drive.
// Throws HostError when the module or its description cannot be loaded, or describes no such
// class.
Patch oneInstancePatch(const std::filesystem::path& module, PluginKind kind, const std::string& identifier,
                       const std::string& name);

} // namespace pmhost
