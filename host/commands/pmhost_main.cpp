// pmhost: the reference host's command line.

#include <CLI/CLI.hpp>
#include <iostream>

#include "core/host_error.h"
#include "core/interruption.h"
#include "core/text.h"
#include "commands/apply_command.h"
#include "commands/info_command.h"
#include "commands/patch_command.h"
#include "commands/play_command.h"
#include "commands/render_command.h"
#include "commands/run_command.h"
#include "commands/validate_command.h"

#include <fcntl.h>
#include <sys/stat.h>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// "WxH" -> width and height.
bool parseSize(const std::string& text, int& width, int& height)
{
    const size_t x = text.find('x');
    if (x == std::string::npos)
        return false;
    try {
        size_t usedW = 0, usedH = 0;
        width = std::stoi(text.substr(0, x), &usedW);
        height = std::stoi(text.substr(x + 1), &usedH);
        return usedW == x && usedH == text.size() - x - 1;
    } catch (const std::exception&) {
        return false;
    }
}

// The folder pmhost itself lies in.
std::filesystem::path programFolder()
{
#if defined(_WIN32)
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return std::filesystem::path(path).parent_path();
#else
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : self.parent_path();
#endif
}

bool stderrIsTerminal()
{
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0 && _isatty(_fileno(stdout)) != 0;
#else
    return isatty(2) != 0 && isatty(1) != 0;
#endif
}

bool stdoutIsTerminal()
{
#if defined(_WIN32)
    return _isatty(_fileno(stdout)) != 0;
#else
    return isatty(1) != 0;
#endif
}

bool descriptorOpen(int fd)
{
#if defined(_WIN32)
    return _get_osfhandle(fd) != -1;
#else
    return fcntl(fd, F_GETFD) != -1;
#endif
}

// Descriptors 0, 1 and 2 that pmhost was started without are given the null device, so that no
// file pmhost opens takes their place (a WAV file as standard output would receive the summary).
// Returns whether standard output was open.
bool reserveStandardDescriptors()
{
    bool outputOpen = true;
    for (int fd = 0; fd < 3; ++fd) {
        if (descriptorOpen(fd))
            continue;
        if (fd == 1)
            outputOpen = false;
#if defined(_WIN32)
        const int null = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (null >= 0 && null != fd) {
            _dup2(null, fd);
            _close(null);
        }
#else
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
#endif
    }
    return outputOpen;
}

// Everything a command printed reached standard output, or the command fails: a full disk or a
// closed pipe is never reported as success.
int checkedStatus(int status)
{
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "pmhost: cannot write to standard output (closed, full or a broken pipe): what was printed is "
                     "incomplete\n";
        return 1;
    }
    return status;
}

// Standard input and output carry audio files as they are (Windows translates line ends
// otherwise).
void useBinaryStandardStreams()
{
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
}

// Usage errors exit with 2 whatever the parser's own code; --help and friends with 0.
constexpr int kUsageError = 2;

} // namespace

int main(int argc, char** argv)
{
    if (!reserveStandardDescriptors()) {
        std::cerr << "pmhost: standard output is closed: nothing it prints could be read, so nothing is done\n";
        return 1;
    }
    CLI::App app{"pmhost: the reference host for Patchmill modules (.pmx). It loads modules only "
                 "through their binary contract, reports on them, runs their processors offline "
                 "and paints their panels."};
    app.require_subcommand(1);
    // Absolute paths start with '/': never take them for Windows-style options (/flag).
    app.allow_windows_style_options(false);

    std::vector<std::string> infoFiles;
    auto* info = app.add_subcommand("info", "Print each module's kit version and text, check "
                                            "that it exports MP_GetFactory alone, and list the "
                                            "classes and pins of its description (the .xml "
                                            "beside it), creating each class once");
    info->add_option("modules", infoFiles, "Module files (.pmx)")->required();

    pmhost::RunRequest run;
    std::string runModule;
    auto* runCommand = app.add_subcommand(
        "run", "Run a processor offline in blocks, with timed events and test signals at its "
               "inputs; print the values it sends and where its audio outputs carry signal");
    runCommand->add_option("module", runModule, "Module file (.pmx) with its description beside it")->required();
    runCommand->add_option("--class", run.identifier, "Processor class (default: the first the description lists)");
    runCommand->add_option("--frames", run.frames, "Samples to run (at most 2147483647; a long run reports its progress)")->capture_default_str();
    runCommand->add_option("--block", run.blockSize, "Block size in samples")->capture_default_str();
    runCommand->add_option("--rate", run.sampleRate, "Sample rate of the test signals, which the processor is told too (1000 to 768000)")->capture_default_str();
    runCommand->add_option("--event,-e", run.events,
                           "TIME:PIN=VALUE for a control input, TIME:PIN=midi:90 3C 64 for a MIDI "
                           "input (TIME in samples)");
    runCommand->add_option("--signal,-s", run.signals,
                           "PIN=sine:HZ[:AMP] (AMP 0.5 unless given; starts at its peak), PIN=noise[:AMP[:SEED]], PIN=dc:VALUE "
                           "or PIN=impulse[:SAMPLE[:AMP]] for an audio input; it streams unless it is dc, "
                           "as in a patch");
    runCommand->add_flag("--check", run.check,
                         "Hold the processor to what it declares: an audio output declared settled that goes on "
                         "changing is named, once per pin");

    pmhost::RenderRequest render;
    std::string renderModule, renderOutput, renderSize = "100x60";
    std::vector<float> press, moves;
    auto* renderCommand = app.add_subcommand(
        "render", "Paint a panel into a PNG file (Linux build), with the description's default "
                  "pin values and any given ones");
    renderCommand->add_option("module", renderModule, "Module file (.pmx) with its description beside it")->required();
    renderCommand->add_option("--class", render.identifier, "Panel class (default: the first the description lists)");
    renderCommand->add_option("--size", renderSize, "Panel size WIDTHxHEIGHT in pixels")->capture_default_str();
    renderCommand->add_option("--set", render.assignments, "PIN=VALUE for a panel pin");
    renderCommand->add_flag("--hover", render.hover, "The pointer is over the panel");
    renderCommand->add_option("--press", press, "Press at X Y (pointer-down with the press flag)")->expected(2);
    renderCommand->add_option("--move", moves, "Then move the pointer to X Y, dragging (flag 0x10000); repeatable")
        ->expected(2)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    renderCommand->add_flag("--release", render.release, "Then let go of the pointer where it is");
    renderCommand->add_option("--output,-o", renderOutput, "PNG file to write")->required();

    pmhost::PatchRequest patch;
    std::string patchFile, patchOut = "out", patchModules;
    auto* patchCommand = app.add_subcommand(
        "patch", "Run a patch (TOML, see docs/patches.md) offline: its processors and panels wired "
                 "together, fed from its inputs and scripts; writes the recorded outputs as WAV "
                 "files, panel snapshots as PNG files and events.jsonl, the log of every value and "
                 "MIDI message that crossed the host, into the output folder");
    patchCommand->add_option("file", patchFile, "Patch file (.toml)")->required();
    patchCommand->add_option("--out,-o", patchOut, "Output folder")->capture_default_str();
    patchCommand->add_option("--seconds", patch.seconds, "Length of the run (default: the patch's)");
    patchCommand->add_flag("--check", patch.check,
                           "Hold processors to what they declare: an audio output declared settled that goes on "
                           "changing is named, once per pin");
    patchCommand->add_option("--modules", patchModules,
                             "Folder the patch's module files are named in (default: the patch's own folder)");

    pmhost::DemoRequest demo;
    std::string demoOut = "demo", demoModules;
    bool printPatch = false;
    auto* demoCommand = app.add_subcommand(
        "demo", "Run the built-in demo patch, a phrase of music: chords and a melody on the example "
                "synth, a filter sweep, a stereo echo in time with the tempo and a fade at the end, "
                "written as a stereo mix.wav with the event log and panel snapshots. With --routes, "
                "the tour of the Sievelet's routes instead: scripted presses on Orbelle panels play "
                "notes through the example oscillator and envelope, presses on a Quadrel panel step "
                "the route to a different effect (dry, low-pass, band-pass, echo), a mixer joins "
                "the routes, a fader sets the volume and a meter shows it; it writes the mix and "
                "each route as WAV files and prints which route played which note");
    demoCommand->add_option("--out,-o", demoOut, "Output folder")->capture_default_str();
    demoCommand->add_option("--modules", demoModules,
                            "Folder holding the demo's modules with their descriptions (default: "
                            "the modules folder beside pmhost's own folder); a module not there is "
                            "looked for in the examples folder beside it");
    demoCommand->add_flag("--routes", demo.routes, "Run the tour of the Sievelet's routes instead of the music");
    demoCommand->add_flag("--print-patch", printPatch, "Print the demo patch (TOML; with --routes, the tour) and exit");

    auto* applyCommand = app.add_subcommand(
        "apply", "Apply a chain of modules to audio files with no patch file: pmhost apply Gain.pmx --set "
                 "gain=0.5 in.wav -o out.wav, or many files at once into a folder (-o outdir/), run in "
                 "parallel; the output's extension chooses its type (pmhost apply --help, docs/apply.md)");
    // Its words are read in order (a module's --set follows that module): apply_request.h.
    applyCommand->prefix_command();
    applyCommand->set_help_flag();

    pmhost::ValidateCommand validate(app, argv[0]);
    pmhost::PlayRequest play;
    std::string playFile, playRecord, playModules;
#if defined(_WIN32)
    auto* playCommand = app.add_subcommand(
        "play", "Play a patch live through the system's shared-mode audio (WASAPI, else MME), or on "
                "the device-free clock (--device none), with its panels in windows: the processors "
                "run in the device's callback at its rate (the clock: the patch's rate and block "
                "size); the [live] table of the patch says which pins are heard "
                "(docs/playing-live.md). The run ends with exit status 0 on Ctrl-C, Ctrl-Break or "
                "the console closed, after --seconds, or when the last window is closed; with exit "
                "status 1 when the device stops or a processor stays in its process call for 2 s. A "
                "processor that crashes is named. A --record take stays readable however the run "
                "ends.");
#else
    auto* playCommand = app.add_subcommand(
        "play", "Play a patch live through a JACK server (jackd, or PipeWire's JACK), or on the "
                "device-free clock (--device none), with its panels in windows: the processors run "
                "in the server's process callback at its rate and block size (the clock: the "
                "patch's); the [live] table of the patch says which pins become ports "
                "(docs/playing-live.md). The run ends with exit status 0 on Ctrl-C, SIGTERM or "
                "SIGHUP, after --seconds, or when the last window is closed; with exit status 1 "
                "when the server stops, the X display goes away or a processor stays in its "
                "process call for 2 s. A processor that crashes is named. A --record take stays "
                "readable however the run ends.");
#endif
    auto* playFileOption = playCommand->add_option("patch", playFile, "Patch file (.toml)");
    auto* playDemoOption =
        playCommand->add_flag("--demo", play.demo, "Play the built-in tour of the routes (pmhost demo --routes), its panels live instead of scripted");
    playFileOption->excludes(playDemoOption);
    playCommand->add_option("--seconds", play.live.seconds, "Stop after this many seconds (default: when stopped)");
    playCommand->add_option("--record", playRecord,
                            "Folder to write the recorded outputs (WAV) and the event log to, as pmhost patch does");
#if defined(_WIN32)
    playCommand->add_option("--device", play.live.device,
                            "Output device: its number or (part of) its name as --list-devices shows "
                            "them (default: the default WASAPI device), or none: the device-free "
                            "clock, real time at the patch's rate and block size with no audio device");
#else
    playCommand->add_option("--device", play.live.device,
                            "jack (default): a JACK server; none: the device-free clock, real time "
                            "at the patch's rate and block size with no server, the outputs heard "
                            "nowhere (--record keeps them)");
#endif
    playCommand->add_flag("--list-devices", play.listDevices, "List the devices --device may name, and exit");
    bool playNoConnect = false;
#if defined(_WIN32)
    const char* const kJackOnly = " (JACK only: the Linux build; refused here)";
#else
    const char* const kJackOnly = "";
#endif
    playCommand->add_flag("--no-connect", playNoConnect,
                          std::string("Leave the outputs unconnected (default: connect them to the server's "
                                      "playback ports)") + kJackOnly);
    playCommand->add_option("--server", play.live.server,
                            std::string("JACK server name (default: the default server)") + kJackOnly);
#if defined(_WIN32)
    playCommand->add_option("--name", play.live.clientName, "The program's name in the panel windows' titles")
        ->capture_default_str();
#else
    playCommand->add_option("--name", play.live.clientName,
                            "JACK client name, the first part of the port names (the server adds a suffix "
                            "when it is taken); also the panel windows' class instance name")
        ->capture_default_str();
#endif
    bool playNoWindows = false;
    playCommand->add_flag("--no-windows", playNoWindows,
                          "Play the panels without windows (no display needed): their [[script]] steps "
                          "run as pmhost patch runs them, snapshots go to the --record folder");
    playCommand->add_option("--modules", playModules,
                            "With --demo: folder holding the demo's modules (default: the modules folder "
                            "beside pmhost's own folder); a module not there is looked for in the "
                            "examples folder beside it");
    playCommand->add_flag("--controls", play.live.controls,
                          "Open a control window with every value pin of every processor: sliders for "
                          "numbers (across the described range), toggles, text fields, read-outs of the "
                          "outputs");
    bool playNoWatch = false;
    playCommand->add_flag("--no-watch", playNoWatch,
                          "Do not reload a module whose file changes while playing (default: a rebuilt "
                          "module is loaded beside the running one and takes over at a block boundary, "
                          "its pin values kept)");
    auto* playServerOption = playCommand->get_option("--server");
    auto* playNoConnectOption = playCommand->get_option("--no-connect");

    try {
        app.parse(argc, argv);
        if (*playCommand && playFile.empty() && !play.demo && !play.listDevices)
            throw CLI::RequiredError("play: a patch file or --demo");
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kUsageError;
    }

    try {
        if (*applyCommand) {
            pmhost::ApplyRequest request;
            try {
                request = pmhost::parseApplyArguments(applyCommand->remaining());
            } catch (const pmhost::HostError& e) {
                std::cerr << "pmhost: " << pmhost::printable(e.what()) << "\n";
                return kUsageError;
            }
            if (request.help) {
                std::cout << pmhost::applyHelp();
                return checkedStatus(0);
            }
            pmhost::InterruptionGuard guard;
            useBinaryStandardStreams();
            const int status = pmhost::runApply(request, stderrIsTerminal(), std::cout, std::cerr, std::cin, std::cout);
            return checkedStatus(status);
        }
        if (validate.chosen())
            return checkedStatus(validate.run(std::cout, std::cerr));
        if (*info) {
            std::vector<std::filesystem::path> files(infoFiles.begin(), infoFiles.end());
            return checkedStatus(pmhost::runInfo(files, std::cout, std::cerr) == 0 ? 0 : 1);
        }
        if (*runCommand) {
            run.module = runModule;
            run.progress = &std::cerr;
            pmhost::runProcessor(run, std::cout);
            return checkedStatus(0);
        }
        if (*patchCommand) {
            pmhost::InterruptionGuard guard;
            patch.file = patchFile;
            patch.outputFolder = patchOut;
            patch.modulesFolder = patchModules;
            patch.progress = stderrIsTerminal();
            pmhost::runPatch(patch, std::cout, std::cerr);
            return checkedStatus(0);
        }
        if (*demoCommand) {
            if (printPatch) {
                std::cout << (demo.routes ? pmhost::routesPatchText() : pmhost::demoPatchText());
                return checkedStatus(0);
            }
            // build/<preset>/host/pmhost: the modules are in build/<preset>/modules.
            demo.modulesFolder = demoModules.empty() ? programFolder().parent_path() / "modules"
                                                     : std::filesystem::path(demoModules);
            demo.outputFolder = demoOut;
            demo.progress = stderrIsTerminal();
            pmhost::InterruptionGuard guard;
            pmhost::runDemo(demo, std::cout, std::cerr);
            return checkedStatus(0);
        }
        if (*playCommand) {
            play.file = playFile;
            play.live.recordFolder = playRecord;
            play.live.connect = !playNoConnect;
            play.live.windows = !playNoWindows;
            play.live.watch = !playNoWatch;
            play.modulesFolder = playModules.empty() ? programFolder().parent_path() / "modules"
                                                     : std::filesystem::path(playModules);
            play.live.statusLine = stdoutIsTerminal();
            play.serverGiven = playServerOption->count() > 0;
            play.noConnectGiven = playNoConnectOption->count() > 0;
            pmhost::runPlay(play, std::cout);
            return checkedStatus(0);
        }
        if (*renderCommand) {
            render.module = renderModule;
            render.output = renderOutput;
            if (!parseSize(renderSize, render.width, render.height))
                throw pmhost::HostError("--size \"" + renderSize + "\": expected WIDTHxHEIGHT, such as 100x60");
            if (press.size() == 2)
                render.press = std::make_pair(press[0], press[1]);
            for (size_t i = 0; i + 1 < moves.size(); i += 2)
                render.moves.emplace_back(moves[i], moves[i + 1]);
            pmhost::runRender(render, std::cout);
            return checkedStatus(0);
        }
    } catch (const pmhost::Interrupted& e) {
        // What stays was said where the run stopped; the process ends as the signal asked.
        std::cout.flush();
        std::cerr.flush();
        pmhost::endBySignal(e.signal());
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "pmhost: " << pmhost::printable(e.what(), true) << "\n";
        return 1;
    }
    return checkedStatus(0);
}
