#include "commands/play_command.h"

#include <fstream>
#include <sstream>

#include "commands/patch_command.h"
#include "core/host_error.h"
#include "patch/patch_reader.h"

#if defined(PMHOST_HAS_LIVE)
#include "live/live_ports.h"
#include "live/live_run.h"
#endif

namespace pmhost {

bool canPlay()
{
#if defined(PMHOST_HAS_LIVE)
    return true;
#else
    return false;
#endif
}

#if !defined(PMHOST_HAS_LIVE)
void runPlay(const PlayRequest&, std::ostream&)
{
    throw HostError("pmhost play is not part of this build: it plays through JACK and shows panels with X11, "
                    "which the Linux build has (pmhost patch runs a patch offline here)");
}
#else
namespace {

std::string readText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw PatchError(file, {}, "cannot read the file");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

void runPlay(const PlayRequest& request, std::ostream& out)
{
    const std::string text = request.demo ? demoPatchText() : readText(request.file);
    Patch patch = request.demo ? parsePatch(text, "demo.toml", request.modulesFolder)
                               : parsePatch(text, request.file, request.file.parent_path());
    const LivePorts ports = readLivePorts(text, patch);

    LiveOptions options;
    options.seconds = request.seconds;
    options.recordFolder = request.recordFolder;
    options.connect = request.connect;
    options.server = request.server;
    options.statusLine = request.statusLine;
    options.controls = request.controls;
    options.watch = request.watch;
    const LiveResult r = playLive(patch, ports, options, out);

    out << "played " << r.samples << " samples (" << static_cast<double>(r.samples) / r.sampleRate << " s) at "
        << r.sampleRate << " Hz in blocks of " << r.blockSize << "; " << r.ended << "\n"
        << "  " << r.allocations << " heap allocations in the process callback, " << r.xruns << " xruns, "
        << r.queueDrops << " queue drops\n";
    if (r.reloads > 0 || r.refusedReloads > 0)
        out << "  " << r.reloads << " modules reloaded after a rebuild, " << r.refusedReloads << " rebuilds refused\n";
    if (r.lostValues > 0)
        out << "  " << r.lostValues << " values between panels and processors lost (longer than the queues carry)\n";
    if (r.lostFrames > 0)
        out << "  " << r.lostFrames << " frames of the recording lost: the files were not written fast enough\n";
    if (r.lostLogEntries > 0)
        out << "  " << r.lostLogEntries << " entries of the event log lost\n";
    if (!r.files.empty()) {
        out << "  wrote " << r.files.size() << " files:\n";
        for (const auto& f : r.files)
            out << "    " << f.string() << "\n";
    }
    if (r.lostFrames > 0 || r.lostLogEntries > 0)
        throw HostError("the recording in " + request.recordFolder.string() + " is incomplete (see above)");
}
#endif

} // namespace pmhost
