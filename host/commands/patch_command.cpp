/*
 * Implements `pmhost patch` and `pmhost demo`, which run a patch offline and print a report.
 * runPatch reads a patch file, with an optional state, and runDemo builds one of the two built-in
 * patches against modules found in the modules folder or the examples folder beside it. Both go
 * through runAndReport. It validates the length, checks the planned outputs, removes stale
 * temporaries, then calls runOffline with a progress callback that draws the terminal bar and
 * polls for interruption. It ends with printSummary. With --routes, printDemoNotes adds a line per
 * note. The command classes store CLI strings while parsing and turn them into paths only in
 * run().
 */
#include "commands/patch_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iomanip>
#include <sstream>

#include "commands/program_environment.h"
#include "core/host_error.h"
#include "core/interruption.h"
#include "core/interruption.h"
#include "core/temporary_files.h"
#include "core/text.h"
#include "engine/engine.h"
#include "patch/patch_outputs.h"
#include "session/offline_run.h"
#include "patch/patch_reader.h"
#include "patch/patch_state.h"

namespace pmhost {

namespace {

// A bar on the terminal, drawn once the run has taken a second; erased at the end.
class ProgressBar {
public:
    // Records its start time when constructed, so the one-second delay before drawing counts from
    // the creation of the bar.
    ProgressBar(bool enabled, std::ostream& out) : enabled_(enabled), out_(out) {}
    // Erases the bar on every exit, including when an exception unwinds through runAndReport.
    ~ProgressBar() { finish(); }
    // Erases the bar, so what follows starts on a clean line.
    void finish()
    {
        // Sixty spaces cover the widest bar: 47 characters for "[", 40 cells, "] ", a three-wide
        // percentage and "%".
        if (drawn_)
            out_ << "\r" << std::string(60, ' ') << "\r" << std::flush;
        drawn_ = false;
        // Disabling the bar here means a progress call after the end can never draw it again.
        enabled_ = false;
    }
    void update(int64_t done, int64_t total)
    {
        // Returns when total is not positive, which keeps the divisions below from dividing by
        // zero.
        if (!enabled_ || total <= 0)
            return;
        const auto now = std::chrono::steady_clock::now();
        // Draws nothing in the first second, then at most every 100 ms. last_ starts at the
        // clock's epoch, so the first draw after that second always happens.
        if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100))
            return;
        last_ = now;
        const int width = 40;
        // For 250 of 1000 samples done, filled is 40 * 250 / 1000 = 10 cells and the label reads "
        // 25%".
        const int filled = static_cast<int>(width * done / total);
        out_ << "\r[" << std::string(static_cast<size_t>(filled), '#') << std::string(static_cast<size_t>(width - filled), '.')
             << "] " << std::setw(3) << (100 * done / total) << "%" << std::flush;
        drawn_ = true;
    }

private:
    bool enabled_;
    std::ostream& out_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_{};
    bool drawn_ = false;
};

std::string seconds(int64_t samples, int32_t rate)
{
    std::ostringstream s;
    s << std::fixed << std::setprecision(3) << static_cast<double>(samples) / rate << " s";
    return s.str();
}

// What the summary shows of long lists: the first few, then how many more.
constexpr size_t kRangesShown = 8;

// Picks the singular only for exactly 1, so a count of 0 takes the plural: "0 files", "1 file".
std::string plural(size_t count, const char* one, const char* many)
{
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Numbers channels from 1 and joins them English-style: {0, 1, 3} becomes "1, 2 and 4".
std::string channelList(const std::vector<int32_t>& channels)
{
    std::string text;
    for (size_t i = 0; i < channels.size(); ++i)
        text += (i == 0 ? "" : i + 1 == channels.size() ? " and " : ", ") + std::to_string(channels[i] + 1);
    return text;
}

// An audio file of more channels than the patch reads: never cut silently.
void printUnreadChannels(const Patch& patch, std::ostream& out)
{
    // Each feed is looked at once per file: `seen` holds the first feed of each file, so a file
    // read by several feeds is reported only once.
    std::vector<const AudioFeed*> seen;
    for (const AudioFeed& feed : patch.audioFeeds) {
        if (!feed.file || std::any_of(seen.begin(), seen.end(), [&](const AudioFeed* f) { return f->file == feed.file; }))
            continue;
        seen.push_back(&feed);
        // One flag per channel of the file, set by every feed of that file. Each feed's channel
        // has to lie below the file's channel count.
        std::vector<bool> read(static_cast<size_t>(feed.file->channels));
        for (const AudioFeed& other : patch.audioFeeds)
            if (other.file == feed.file)
                read[static_cast<size_t>(other.channel)] = true;
        std::vector<int32_t> used, unused;
        for (size_t c = 0; c < read.size(); ++c)
            (read[c] ? used : unused).push_back(static_cast<int32_t>(c));
        if (unused.empty())
            continue;
        out << "  " << printable(feed.text) << " has " << read.size() << " channels: the patch reads "
            << (used.size() == 1 ? "channel " : "channels ") << channelList(used) << " only ("
            << (unused.size() == 1 ? "channel " : "channels ") << channelList(unused)
            << (unused.size() == 1 ? " is" : " are") << " not used; an [[input]] with channel = N takes each)\n";
    }
}

void printSummary(const Patch& patch, const OfflineResult& r, std::ostream& out)
{
    const int32_t rate = patch.settings.sampleRate;
    out << "ran " << printable(patch.file.string()) << ": " << r.samples << " samples (" << seconds(r.samples, rate)
        << ") at " << rate << " Hz in " << r.blocks << " blocks of " << patch.settings.blockSize << ", "
        << r.allocationsPerBlockWork << " heap allocations in the per-block work\n";
    // Files converted from another rate; a stated length that cuts an input file short, or runs
    // past its end.
    for (const InputFileLength& f : patch.inputFiles) {
        if (f.convertedFrom)
            out << "  " << f.text << " is converted from " << f.convertedFrom << " Hz to " << rate << " Hz\n";
        // Skips the comparison when no length was asked for, when the file matches the run
        // exactly, or when the file's length is at or past kLastSample.
        if (!r.lengthStated || f.samples == r.samples || f.samples >= kLastSample)
            continue;
        // At 48000 Hz, a 96000-sample file in a 48000-sample run is "cut at 1.000 s"; a
        // 24000-sample file is followed by 0.500 s of silence.
        if (f.samples > r.samples)
            out << "  " << f.text << " (" << seconds(f.samples, rate) << ") is cut at " << seconds(r.samples, rate)
                << " by the length asked for\n";
        else
            out << "  " << f.text << " (" << seconds(f.samples, rate) << ") ends before the run: "
                << seconds(r.samples - f.samples, rate) << " of silence follow it\n";
    }
    for (const InputEndedEarly& e : r.inputsEndedEarly) {
        // A header without a length is read to the end of its data, which is reported as a note
        // rather than as a cut file.
        if (e.lengthUnknown)
            out << "  " << printable(e.file) << ": its header gives no length; read to the end of its data, "
                << e.dataEnd << " samples (" << seconds(e.dataEnd, rate) << ")\n";
        else
            out << "  " << printable(e.file) << ": its data ended at sample " << e.dataEnd << " ("
                << seconds(e.dataEnd, rate) << "), before the " << e.claimed << " samples (" << seconds(e.claimed, rate)
                << ") its header claims: the file is cut short, or was cut while the run read it\n";
    }
    printUnreadChannels(patch, out);
    for (const OutputActivity& a : r.outputs) {
        out << "  " << printable(a.pin) << " -> " << printable(a.file) << ": ";
        if (a.runs.empty()) {
            out << "silent\n";
            continue;
        }
        out << "signal at";
        // Prints at most kRangesShown runs. a.moreRuns gives the count left out.
        const size_t shown = std::min(a.runs.size(), kRangesShown);
        for (size_t i = 0; i < shown; ++i)
            out << (i ? "," : "") << " samples " << a.runs[i].first << "-" << a.runs[i].second - 1 << " ("
                << seconds(a.runs[i].first, rate) << " to " << seconds(a.runs[i].second, rate) << ")";
        if (a.moreRuns > 0)
            out << " ... " << a.moreRuns << " more";
        // The precision of 3 stays set on `out` for whatever is printed after it.
        out << ", peak " << std::setprecision(3) << a.peak << "\n";
    }
    for (const auto& [file, count] : r.notANumber)
        out << "  " << printable(file.filename().string()) << ": " << plural(static_cast<size_t>(count), "sample was", "samples were")
            << " NaN (not a number), which an integer format cannot hold: written as 0\n";
    // The MIDI section appears only when messages crossed. A message with no receiver is shown as
    // going "nowhere".
    if (!r.midi.empty()) {
        out << "  MIDI messages:\n";
        for (const MidiCrossing& m : r.midi)
            out << "    sample " << m.sample << " (" << seconds(m.sample, rate) << "): " << m.bytes << "  "
                << printable(m.from) << " -> " << (m.to.empty() ? "nowhere" : printable(m.to)) << "\n";
        if (r.moreMidi > 0)
            out << "    ... " << plural(static_cast<size_t>(r.moreMidi), "more message", "more messages")
                << " (all are in " << kEventLogName << ")\n";
    }
    if (r.snapshotsSkipped > 0)
        out << "  " << plural(static_cast<size_t>(r.snapshotsSkipped), "snapshot", "snapshots")
            << " skipped: this build cannot paint (PNG needs the Linux build)\n";
    if (r.unusedSteps > 0)
        out << "  " << plural(static_cast<size_t>(r.unusedSteps), "event or script step is", "events and script steps are")
            << " timed after the end of the run and " << (r.unusedSteps == 1 ? "was" : "were") << " not used\n";
    for (const auto& [connection, count] : r.dropped)
        out << "  " << printable(connection) << ": " << plural(static_cast<size_t>(count), "message", "messages")
            << " dropped, past the " << Engine::kMessagesPerConnection
            << " a connection carries in one block (a feedback cycle?)\n";
    if (r.logLeftOut > 0)
        out << "  " << kEventLogName << " stops at " << (OfflineResult::kMaxLogBytes >> 20) << " MiB: "
            << plural(static_cast<size_t>(r.logLeftOut), "later event was", "later events were") << " left out\n";
    if (r.lostValues > 0)
        out << "  " << plural(static_cast<size_t>(r.lostValues), "value", "values")
            << " between panels and processors lost (queue full or longer than 256 bytes)\n";
    for (const std::string& line : r.brokenClaims)
        out << "  check: " << printable(line) << "\n";
    // The list of written files always ends the summary, even when it is empty ("0 files").
    out << "  wrote " << plural(r.files.size(), "file", "files") << ":\n";
    for (const auto& f : r.files)
        out << "    " << printable(f.string()) << "\n";
}

// A MIDI note number as a name: 60 is C4.
std::string noteName(int note)
{
    // 60 gives names[0] = "C" and octave 60 / 12 - 1 = 4, so "C4"; 69 gives "A4".
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return std::string(names[note % 12]) + std::to_string(note / 12 - 1);
}

// The demo's own lines: each note the router received, the route its channel chose (the record
// whose file begins "route<channel>"), and where that route carried it.
void printDemoNotes(const Patch& patch, const OfflineResult& r, std::ostream& out)
{
    const int32_t rate = patch.settings.sampleRate;
    out << "  notes, by the route that carried them:\n";
    for (const MidiCrossing& m : r.midi) {
        unsigned status = 0, note = 0, velocity = 0;
        // Only messages to router.midiIn that parse as three hex bytes are taken, and only
        // note-ons (status 0x9n) with a nonzero velocity, since a note-on of velocity 0 ends a
        // note. "91 3C 64" is note 60 on channel 2.
        if (m.to != "router.midiIn" || std::sscanf(m.bytes.c_str(), "%x %x %x", &status, &note, &velocity) != 3 ||
            (status & 0xF0) != 0x90 || velocity == 0)
            continue;
        const unsigned channel = (status & 0x0F) + 1;
        out << "    " << noteName(static_cast<int>(note)) << " (note " << note << ", channel " << channel << ") at sample "
            << m.sample << " (" << seconds(m.sample, rate) << "): ";
        // rfind(prefix, 0) == 0 is a starts-with test on the recorded file's name, so channel 2
        // picks the first output whose file name begins "route2".
        const std::string prefix = "route" + std::to_string(channel);
        const auto route = std::find_if(r.outputs.begin(), r.outputs.end(), [&](const OutputActivity& a) {
            return pathFromUtf8(a.file).filename().string().rfind(prefix, 0) == 0;
        });
        if (route == r.outputs.end()) {
            out << "no route records channel " << channel << "\n";
            continue;
        }
        // The run of signal that begins with the note (a note may start at a zero sample).
        const auto run = std::find_if(route->runs.begin(), route->runs.end(), [&](const auto& run) {
            // Takes the first run that starts no later than two samples after the note and is
            // still going at it. For a note at sample 1000, runs {1002, 2000} and {500, 1001} both
            // match, {1003, 2000} does not.
            return run.first <= m.sample + 2 && run.second > m.sample;
        });
        out << "route " << channel << " (" << route->pin << " -> " << route->file << ")";
        if (run == route->runs.end())
            out << ", silent\n";
        else
            out << ", signal at samples " << run->first << "-" << run->second - 1 << " (" << seconds(run->first, rate)
                << " to " << seconds(run->second, rate) << ")\n";
    }
}

OfflineResult runAndReport(const Patch& patch, const std::filesystem::path& folder, std::optional<double> length,
                           bool progress, std::ostream& out, std::ostream& progressOut, bool check = false)
{
    // !(*length > 0) rejects NaN as well as zero and negative lengths.
    if (length && (!(*length > 0) || *length > 1e9))
        throw HostError("--seconds " + std::to_string(*length) + ": a run lasts more than 0 and at most 1000000000 seconds");
    // Every file the run writes, checked against every file it reads and against each other
    // before anything is written.
    planPatchOutputs(patch, folder).check();
    for (const std::filesystem::path& stale : removeStaleTemporaries(folder))
        out << "removed " << printable(stale.string()) << ", left by a run that no longer runs\n";
    ProgressBar bar(progress, progressOut);
    OfflineOptions options;
    options.outputFolder = folder;
    options.seconds = length;
    options.check = check;
    int64_t reached = 0;
    // Records the sample reached, for the interruption message, before drawing and polling.
    // checkInterruption runs on every progress call, so an interruption surfaces from runOffline.
    options.progress = [&](int64_t done, int64_t total) {
        reached = done;
        bar.update(done, total);
        checkInterruption();
    };
    OfflineResult result;
    try {
        result = runOffline(patch, options);
    } catch (const Interrupted& e) {
        bar.finish();
        out.flush();
        progressOut << "pmhost: " << e.what() << " at " << seconds(reached, patch.settings.sampleRate) << ": "
                    << (e.left().empty() ? "the run left no file" : "the run left " + printable(e.left()))
                    << " (no temporary file stays)\n";
        throw;
    }
    // The bar is erased before the summary, so the first summary line does not share the terminal
    // line with the bar.
    bar.finish();
    printSummary(patch, result, out);
    return result;
}

} // namespace

void runPatch(const PatchRequest& request, std::ostream& out, std::ostream& progressOut)
{
    Patch patch = readPatchFile(request.file, request.modulesFolder);
    // An empty state path means no state; the state is read against the parsed patch and applied
    // before anything runs.
    if (!request.state.empty())
        applyState(patch, readState(patch, request.state));
    // The length from the request, if any, overrides the patch's own; --check is passed through
    // only here, as the demo never sets it.
    runAndReport(patch, request.outputFolder, request.seconds, request.progress, out, progressOut, request.check);
}

Patch demoPatch(const std::filesystem::path& modulesFolder, const std::string& text)
{
    // The fallback folder is "examples", a sibling of the modules folder.
    const std::filesystem::path examples = modulesFolder.parent_path() / "examples";
    // Loads from the examples folder only when the named file is missing and a file of the same
    // name exists there. Otherwise the named file is loaded, so its own errors still show.
    const ModuleSource source = [examples](const std::filesystem::path& file) {
        std::error_code error;
        if (!std::filesystem::exists(file, error) && std::filesystem::exists(examples / file.filename(), error))
            return loadEachModule(examples / file.filename());
        return loadEachModule(file);
    };
    Patch patch = parsePatch(text, "demo.toml", modulesFolder, modulesFolder, source);
    // Each module's file as it was found, for whatever looks at it later (a live run watches
    // the files to reload a rebuilt module).
    for (PatchModule& m : patch.modules) {
        std::error_code error;
        if (!std::filesystem::exists(m.file, error) && std::filesystem::exists(examples / m.file.filename(), error))
            m.file = examples / m.file.filename();
    }
    return patch;
}

void runDemo(const DemoRequest& request, std::ostream& out, std::ostream& progressOut)
{
    const Patch patch = demoPatch(request.modulesFolder, request.routes ? routesPatchText() : demoPatchText());
    // The demo always runs for the patch's own length and without --check.
    const OfflineResult result = runAndReport(patch, request.outputFolder, std::nullopt, request.progress, out, progressOut);
    if (request.routes)
        printDemoNotes(patch, result, out);
}

PatchCommand::PatchCommand(CLI::App& app)
{
    command_ = app.add_subcommand(
        "patch", "Run a patch (TOML, see docs/patches.md) offline: its processors and panels wired "
                 "together, fed from its inputs and scripts; writes the recorded outputs as WAV "
                 "files, panel snapshots as PNG files and events.jsonl, the log of every value and "
                 "MIDI message that crossed the host, into the output folder");
    command_->add_option("file", file_, "Patch file (.toml)")->required();
    command_->add_option("--out,-o", out_, "Output folder")->capture_default_str();
    command_->add_option("--seconds", request_.seconds, "Length of the run (default: the patch's)");
    command_->add_flag("--check", request_.check,
                       "Hold processors to what they declare: an audio output declared settled that goes on "
                       "changing is named, once per pin");
    command_->add_option("--modules", modules_,
                         "Folder the patch's module files are named in (default: the patch's own folder)");
    command_->add_option("--state", state_,
                         "Apply the values of a state file (written by pmhost play --save-state) at the start");
}

int PatchCommand::run(std::ostream& out, std::ostream& err)
{
    // The guard is held for the whole run, around runPatch.
    InterruptionGuard guard;
    request_.file = pathFromUtf8(file_);
    request_.outputFolder = pathFromUtf8(out_);
    request_.modulesFolder = pathFromUtf8(modules_);
    // An unset --state stays an empty string, which becomes an empty path and makes runPatch skip
    // the state.
    request_.state = pathFromUtf8(state_);
    // The bar is drawn only when the standard streams are terminals, so piped output carries no
    // progress characters.
    request_.progress = standardStreamsAreTerminals();
    // Failures leave as exceptions; reaching the end means the run succeeded.
    runPatch(request_, out, err);
    return 0;
}

DemoCommand::DemoCommand(CLI::App& app)
{
    command_ = app.add_subcommand(
        "demo", "Run the built-in demo patch, a phrase of music: chords and a melody on the example "
                "synth, a filter sweep, a stereo echo in time with the tempo and a fade at the end, "
                "written as a stereo mix.wav with the event log and panel snapshots. With --routes, "
                "the tour of the Sievelet's routes instead: scripted presses on Orbelle panels play "
                "notes through the example oscillator and envelope, presses on a Quadrel panel step "
                "the route to a different effect (dry, low-pass, band-pass, echo), a mixer joins "
                "the routes, a fader sets the volume and a meter shows it; it writes the mix and "
                "each route as WAV files and prints which route played which note");
    command_->add_option("--out,-o", out_, "Output folder")->capture_default_str();
    command_->add_option("--modules", modules_,
                         "Folder holding the demo's modules with their descriptions (default: "
                         "the modules folder beside pmhost's own folder); a module not there is "
                         "looked for in the examples folder beside it");
    command_->add_flag("--routes", request_.routes, "Run the tour of the Sievelet's routes instead of the music");
    command_->add_flag("--print-patch", printPatch_, "Print the demo patch (TOML; with --routes, the tour) and exit");
}

int DemoCommand::run(std::ostream& out, std::ostream& err)
{
    // --print-patch returns before the modules folder is resolved, so printing needs no modules on
    // disk.
    if (printPatch_) {
        out << (request_.routes ? routesPatchText() : demoPatchText());
        return 0;
    }
    // build/<preset>/host/pmhost: the modules are in build/<preset>/modules.
    request_.modulesFolder = modules_.empty() ? programFolder().parent_path() / "modules" : pathFromUtf8(modules_);
    request_.outputFolder = pathFromUtf8(out_);
    request_.progress = standardStreamsAreTerminals();
    InterruptionGuard guard;
    runDemo(request_, out, err);
    return 0;
}

} // namespace pmhost
