/*
 * Implements `pmhost play`, which runs a patch live or lists the audio devices. runPlay reads a
 * patch file, or builds the routes tour for --demo, and applies an optional state. It checks that
 * the --save-state target is not one of the run's inputs and that the --record outputs are sound,
 * then hands the patch to playLive and prints a summary. The summary is printed before any failure
 * is raised as HostError. PlayCommand keeps option pointers so run() can tell whether --server and
 * --no-connect were given, and it converts every path option from UTF-8 only in run().
 */
#include "commands/play_command.h"

#include <CLI/CLI.hpp>

#include "commands/patch_command.h"
#include "commands/play_platform.h"
#include "commands/program_environment.h"
#include "core/file_reading.h"
#include "core/host_error.h"
#include "core/text.h"
#include "engine/engine.h"
#include "patch/patch_outputs.h"
#include "patch/patch_reader.h"
#include "patch/patch_state.h"

#include "devices/audio_device.h"
#include "live/live_ports.h"
#include "live/live_run.h"

namespace pmhost {

namespace {

std::string readText(const std::filesystem::path& file)
{
    // An unreadable file is reported before any read is tried, as a PatchError with no position.
    if (const std::string why = unreadableReason(file, kPatchFileLimit); !why.empty())
        throw PatchError(file, {}, why);
    try {
        return readWholeFile(file, kPatchFileLimit, "the patch");
    } catch (const HostError& e) {
        // Drops as many characters as the path plus two, that is the path and ": " the message
        // begins with, because the PatchError names the file itself.
        throw PatchError(file, {}, std::string(e.what()).substr(file.string().size() + 2));
    }
}

// The state a run writes never replaces the files it reads.
void checkStateOutput(const std::filesystem::path& output, const std::vector<std::filesystem::path>& inputs)
{
    std::error_code error;
    // weakly_canonical also works for an output that does not exist yet. Errors go into `error`
    // instead of throwing.
    const std::filesystem::path target = std::filesystem::weakly_canonical(output, error);
    for (const std::filesystem::path& input : inputs) {
        // An empty input stands for no patch file or no state file, and is skipped.
        if (input.empty())
            continue;
        // Compares the canonical paths and also asks equivalent(), so a second name for the same
        // file is refused too. An error from equivalent() counts as not equal.
        if (std::filesystem::weakly_canonical(input, error) == target ||
            std::filesystem::equivalent(input, output, error))
            throw HostError("--save-state " + output.string() + " is " + input.string() +
                            ", which the run reads: the state goes to a file of its own");
    }
    if (std::filesystem::is_directory(output, error))
        throw HostError("--save-state " + output.string() + " is a folder");
}

void printSummary(const LiveResult& r, std::ostream& out)
{
    out << "played " << r.samples << " samples (" << static_cast<double>(r.samples) / r.sampleRate << " s) at "
        << r.sampleRate << " Hz in blocks of " << r.blockSize;
    // The first block size is shown too, when the server changed the size during the run.
    if (r.blockSize != r.firstBlockSize)
        out << " (" << r.firstBlockSize << " at the start: the server changed it)";
    out << "; " << r.ended << "\n"
        << "  " << r.allocations << " heap allocations in the process callback, " << r.xruns << " xruns, "
        << r.queueDrops << " queue drops\n";
    if (r.reloads > 0 || r.refusedReloads > 0)
        out << "  " << r.reloads << " modules reloaded after a rebuild, " << r.refusedReloads << " rebuilds refused\n";
    if (r.lostValues > 0)
        out << "  " << r.lostValues << " values between panels and processors lost (longer than the queues carry)\n";
    if (r.lostEvents > 0)
        out << "  " << r.lostEvents << " events for processors lost (more in one cycle than a processor's list holds)\n";
    if (r.lostFrames > 0)
        out << "  " << r.lostFrames << " frames of the recording lost: the files were not written fast enough\n";
    if (r.lateInputFrames > 0)
        out << "  " << r.lateInputFrames << " frames of input files played as silence: the files were not read fast enough\n";
    if (r.lostLogEntries > 0)
        out << "  " << r.lostLogEntries << " entries of the event log lost\n";
    for (const auto& [connection, count] : r.dropped)
        out << "  " << printable(connection) << ": " << count << (count == 1 ? " message" : " messages")
            << " dropped, past the " << Engine::kMessagesPerConnection
            << " a connection carries in one cycle or the receiver's list for it (a feedback cycle?)\n";
    if (r.logLeftOut > 0)
        out << "  " << kEventLogName << " stops at "
            << (r.maxLogBytes % (1 << 20) == 0 ? std::to_string(r.maxLogBytes >> 20) + " MiB"
                                               : std::to_string(r.maxLogBytes >> 10) + " KiB")
            << ": " << r.logLeftOut
            << (r.logLeftOut == 1 ? " later event was" : " later events were") << " left out\n";
    if (r.snapshotsSkipped > 0)
        out << "  " << r.snapshotsSkipped << " snapshots of the panel scripts not taken (no --record folder)\n";
    if (r.snapshotsUnpainted > 0)
        out << "  " << r.snapshotsUnpainted
            << " snapshots of the panel scripts not taken: this build cannot paint (PNG needs the Linux build)\n";
    if (r.libraryMessages > 0)
        out << "  " << r.libraryName << " reported " << r.libraryMessages << " errors, kept off the terminal; the last: \""
            << r.lastLibraryMessage << "\"\n";
    if (!r.files.empty()) {
        out << "  wrote " << r.files.size() << (r.files.size() == 1 ? " file:\n" : " files:\n");
        for (const auto& f : r.files)
            out << "    " << printable(f.string()) << "\n";
    }
    // Flushed so the summary is on the terminal before a HostError from runPlay is printed.
    out << std::flush;
}

} // namespace

void runPlay(const PlayRequest& request, std::ostream& out)
{
    // Listing devices returns before any option is checked or any patch read.
    if (request.listDevices) {
        for (const std::string& line : listAudioDevices())
            out << line << "\n";
        out << std::flush;
        return;
    }
    // Device options are checked before the patch is read, so a bad combination fails fast.
    checkDeviceOptions(request);
    // Live, the demo is the tour of the routes: its panels are played with the pointer.
    const std::string text = request.demo ? routesPatchText() : readText(request.file);
    Patch patch = request.demo ? demoPatch(request.modulesFolder, text)
                               : parsePatch(text, request.file, request.file.parent_path());
    if (!request.state.empty())
        applyState(patch, readState(patch, request.state));
    if (!request.live.saveState.empty())
        checkStateOutput(request.live.saveState, {request.file, request.state});
    const LivePorts ports = livePorts(patch);
    if (!request.live.recordFolder.empty())
        planPatchOutputs(patch, request.live.recordFolder).check();

    LiveOptions options = request.live;
    // playLive may call this with its partial result, so a summary is printed from there too.
    options.abandon = [&out](const LiveResult& r) { printSummary(r, out); };
    const LiveResult r = playLive(patch, ports, options, out);
    printSummary(r, out);
    // Errors are checked in this order, after the summary: the state could not be saved, the run
    // failed, the recording is incomplete.
    if (!r.stateError.empty())
        throw HostError(r.stateError);
    if (r.failed)
        throw HostError(r.ended + (r.files.empty() ? "" : " (the files above hold the take up to there)"));
    if (r.lostFrames > 0 || r.lostLogEntries > 0)
        throw HostError("the recording in " + request.live.recordFolder.string() + " is incomplete (see above)");
}

PlayCommand::PlayCommand(CLI::App& app)
{
    const PlayHelp& help = playHelp();
    command_ = app.add_subcommand("play", help.command);
    auto* file = command_->add_option("patch", file_, "Patch file (.toml)");
    auto* demo = command_->add_flag("--demo", request_.demo, "Play the built-in tour of the routes (pmhost demo --routes), its panels live instead of scripted");
    // A patch file and --demo exclude each other; whether either is given is checked in
    // checkArguments.
    file->excludes(demo);
    command_->add_option("--seconds", request_.live.seconds, "Stop after this many seconds (default: when stopped)");
    command_->add_option("--record", record_,
                         "Folder to write the recorded outputs (WAV) and the event log to, as pmhost patch does");
    command_->add_option("--device", request_.live.device, help.device);
    command_->add_option("--buffer", request_.live.buffer,
                         "Frames per block of the device (16 to 8192): the system's audio's stream (default "
                         "512), the clock's blocks (default: the patch's); a JACK server sets its own")
        ->check(CLI::Range(16, 8192));
    command_->add_flag("--list-devices", request_.listDevices, "List the devices --device may name, and exit");
    // The option pointers are kept so run() can count whether each was given, apart from its
    // value.
    noConnect_ = command_->add_flag("--no-connect", noConnectFlag_,
                                    std::string("Leave the outputs unconnected (default: connect them to the server's "
                                                "playback ports)") + help.jackOnly);
    server_ = command_->add_option("--server", request_.live.server,
                                   std::string("JACK server name (default: the default server)") + help.jackOnly);
    command_->add_option("--name", request_.live.clientName, help.name)->capture_default_str();
    command_->add_flag("--no-windows", noWindows_,
                       "Play the panels without windows (no display needed): their [[script]] steps "
                       "run as pmhost patch runs them, snapshots go to the --record folder");
    command_->add_option("--modules", modules_,
                         "With --demo: folder holding the demo's modules (default: the modules folder "
                         "beside pmhost's own folder); a module not there is looked for in the "
                         "examples folder beside it");
    command_->add_flag("--controls", request_.live.controls,
                       "Open a control window with every value pin of every processor: sliders for "
                       "numbers (across the described range, in its unit, log for wide times and "
                       "frequencies; Shift drags fine, the wheel steps, a double click resets, the box "
                       "beside takes a typed number), toggles, text fields, read-outs of the outputs; "
                       "it scrolls (wheel, Page Up/Down, Home, End)");
    command_->add_option("--state", state_,
                         "Apply the values of a state file (written by --save-state) at the start");
    command_->add_option("--save-state", saveState_,
                         "Write the values set while playing (control window rows, panels) to this file "
                         "as a state, at the end and on Ctrl+S in the control window");
    command_->add_flag("--no-watch", noWatch_,
                       "Do not reload a module whose file changes while playing (default: a rebuilt "
                       "module is loaded beside the running one and takes over at a block boundary, "
                       "its pin values kept)");
}

void PlayCommand::checkArguments() const
{
    // A file or --demo is required only when `play` is the chosen subcommand and --list-devices is
    // not set.
    if (chosen() && file_.empty() && !request_.demo && !request_.listDevices)
        throw CLI::RequiredError("play: a patch file or --demo");
}

int PlayCommand::run(std::ostream& out, std::ostream&)
{
    request_.file = pathFromUtf8(file_);
    request_.live.recordFolder = pathFromUtf8(record_);
    request_.state = pathFromUtf8(state_);
    request_.live.saveState = pathFromUtf8(saveState_);
    request_.live.connect = !noConnectFlag_;
    request_.live.windows = !noWindows_;
    request_.live.watch = !noWatch_;
    // Without --modules, uses "modules" beside the program's parent folder; this matters only for
    // --demo.
    request_.modulesFolder = modules_.empty() ? programFolder().parent_path() / "modules" : pathFromUtf8(modules_);
    // The status line is drawn only when standard output is a terminal.
    request_.live.statusLine = standardOutputIsTerminal();
    // Records whether --server and --no-connect were given, separate from their values.
    request_.serverGiven = server_->count() > 0;
    request_.noConnectGiven = noConnect_->count() > 0;
    runPlay(request_, out);
    return 0;
}

} // namespace pmhost
