#include "commands/play_command.h"

#include "commands/patch_command.h"
#include "core/file_reading.h"
#include "core/host_error.h"
#include "core/text.h"
#include "patch/patch_outputs.h"
#include "patch/patch_reader.h"

#include "devices/audio_device.h"
#include "live/live_ports.h"
#include "live/live_run.h"

namespace pmhost {

bool canPlay()
{
    return true;
}

namespace {

std::string readText(const std::filesystem::path& file)
{
    if (const std::string why = unreadableReason(file, kPatchFileLimit); !why.empty())
        throw PatchError(file, {}, why);
    try {
        return readWholeFile(file, kPatchFileLimit, "the patch");
    } catch (const HostError& e) {
        throw PatchError(file, {}, std::string(e.what()).substr(file.string().size() + 2));
    }
}

} // namespace

namespace {

void printSummary(const LiveResult& r, std::ostream& out)
{
    out << "played " << r.samples << " samples (" << static_cast<double>(r.samples) / r.sampleRate << " s) at "
        << r.sampleRate << " Hz in blocks of " << r.blockSize;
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
    out << std::flush;
}

// Options that mean nothing to the device chosen are refused, not ignored.
void checkOptions(const PlayRequest& request)
{
#if defined(_WIN32)
    const char* const where = " in the Windows build, which plays through the system's audio or the device-free "
                              "clock (--device; pmhost play --list-devices)";
    if (request.serverGiven)
        throw HostError(std::string("--server names a JACK server: there is none") + where);
    if (request.noConnectGiven)
        throw HostError(std::string("--no-connect leaves JACK ports unconnected: there are none") + where +
                        "; --device none plays to no device");
#else
    if (isClockDevice(request.live.device) && request.serverGiven)
        throw HostError("--server names a JACK server; --device none plays on the clock, with no server");
    if (isClockDevice(request.live.device) && request.noConnectGiven)
        throw HostError("--no-connect leaves JACK ports unconnected; --device none plays on the clock, which has none");
#endif
}

} // namespace

void runPlay(const PlayRequest& request, std::ostream& out)
{
    if (request.listDevices) {
        for (const std::string& line : listAudioDevices())
            out << line << "\n";
        out << std::flush;
        return;
    }
    checkOptions(request);
    // Live, the demo is the tour of the routes: its panels are played with the pointer.
    const std::string text = request.demo ? routesPatchText() : readText(request.file);
    Patch patch = request.demo ? demoPatch(request.modulesFolder, text)
                               : parsePatch(text, request.file, request.file.parent_path());
    const LivePorts ports = livePorts(patch);
    if (!request.live.recordFolder.empty())
        planPatchOutputs(patch, request.live.recordFolder).check();

    LiveOptions options = request.live;
    options.abandon = [&out](const LiveResult& r) { printSummary(r, out); };
    const LiveResult r = playLive(patch, ports, options, out);
    printSummary(r, out);
    if (r.failed)
        throw HostError(r.ended + (r.files.empty() ? "" : " (the files above hold the take up to there)"));
    if (r.lostFrames > 0 || r.lostLogEntries > 0)
        throw HostError("the recording in " + request.live.recordFolder.string() + " is incomplete (see above)");
}

} // namespace pmhost
