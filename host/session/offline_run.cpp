#include "session/offline_run.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "core/host_error.h"
#include "engine/engine.h"
#include "engine/event_log.h"
#include "engine/panel_side.h"
#include "core/replacing_file.h"
#include "session/input_feeds.h"
#include "session/recording.h"
#include "session/timed_messages.h"

namespace pmhost {

namespace {

// The event log, written under a temporary name and put in place at the end.
class LogFile {
public:
    explicit LogFile(const std::filesystem::path& file) : file_(file)
    {
        out_.open(file_.temporary(), std::ios::binary);
        if (!out_)
            throw HostError(file.string() + ": cannot write the event log");
    }
    std::ostream& stream() { return out_; }
    void close()
    {
        out_.close();
        if (!out_)
            throw HostError(file_.target().string() + ": could not be written completely");
        file_.commit();
    }

private:
    ReplacingFile file_;  // declared first: the stream closes before an unfinished file is removed
    std::ofstream out_;
};

OfflineResult run(const Patch& patch, const OfflineOptions& options, std::vector<std::filesystem::path>& written)
{
    const std::filesystem::path& folder = options.outputFolder;
    OfflineResult result;
    const int32_t rate = patch.settings.sampleRate;
    const int64_t total = options.seconds ? std::llround(*options.seconds * rate) : patch.totalSamples();
    result.lengthStated = options.seconds || patch.settings.seconds;
    const int32_t block = patch.settings.blockSize;
    // Limits the run would meet are met before it starts.
    checkRecordingLength(patch, total);

    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw HostError(folder.string() + ": cannot create the output folder (" + ec.message() + ")");

    PlainValueQueue toProcessors;
    PlainValueQueue toPanels;
    EventLog log(patch);
    EngineOptions engineOptions;
    engineOptions.maxBlockSize = block;
    engineOptions.sampleRate = patch.settings.sampleRate;
    engineOptions.checkSettledClaims = options.check;
    Engine engine(patch, engineOptions, toProcessors, toPanels, &log);
    PanelSide panels(patch, toProcessors, toPanels);
    InputFeeds inputs(patch, engine, InputFeeds::Reading::Direct, total);
    result.filesRead = inputs.files();
    TimedMessages messages(patch);
    Recording recording(patch, folder, rate, io::WriteMode::Whole);
    std::vector<const float*> recorded(recording.pins().size());
    LogFile logFile(folder / "events.jsonl");

    size_t nextAction = 0;
    const auto collectLog = [&] {
        for (const LogEntry& e : log.entries()) {
            if (e.kind != LogKind::Midi)
                continue;
            if (result.midi.size() == OfflineResult::kKeptMidi) {
                ++result.moreMidi;
                continue;
            }
            result.midi.push_back({e.sample, e.from.instance >= 0 ? patch.pinName(e.from) : "patch",
                                   e.to.instance >= 0 ? patch.pinName(e.to) : "", log.valueText(e)});
        }
        result.logLines += static_cast<int64_t>(log.entries().size());
        log.writeJsonLines(logFile.stream());
        log.clear();
    };
    // The panel side's turn at a block boundary.
    const auto uiTurn = [&](int64_t position) {
        panels.deliverFromProcessors();
        for (; nextAction < patch.actions.size() && patch.actions[nextAction].sample <= position; ++nextAction) {
            const PanelAction& a = patch.actions[nextAction];
            if (a.kind != PanelAction::Kind::Snapshot) {
                panels.perform(a);
                continue;
            }
            const std::filesystem::path file = folder / a.file;
            if (panels.snapshot(a.instance, a.width, a.height, file)) {
                result.files.push_back(file);
                written.push_back(file);
            } else {
                ++result.snapshotsSkipped;
            }
        }
    };

    int64_t position = 0;
    while (position < total) {
        const auto frames = static_cast<int32_t>(std::min<int64_t>(block, total - position));
        uiTurn(position);
        messages.queueDue(engine, position, frames);
        inputs.fill(frames);
        engine.process(frames);
        if (!recorded.empty()) {
            for (size_t i = 0; i < recorded.size(); ++i)
                recorded[i] = engine.output(recording.pins()[i]).data();
            recording.write(recorded.data(), frames, position);
        }
        collectLog();
        position += frames;
        ++result.blocks;
        if (options.progress)
            options.progress(position, total);
    }
    // Steps at the very end (a last snapshot, say) still run.
    uiTurn(position);

    for (const std::filesystem::path& f : recording.close(&written))
        result.files.push_back(f);
    logFile.close();
    result.files.push_back(folder / "events.jsonl");
    result.outputs = recording.activity();
    result.unusedSteps = messages.remaining() + static_cast<int64_t>(patch.actions.size() - nextAction);
    result.samples = position;
    result.allocationsPerBlockWork = engine.allocations();
    result.lostValues = engine.lostValues() + panels.lostValues();
    result.brokenClaims = engine.brokenSettledClaims();
    return result;
}

} // namespace

OfflineResult runOffline(const Patch& patch, const OfflineOptions& options)
{
    std::vector<std::filesystem::path> written;
    try {
        return run(patch, options, written);
    } catch (const HostError& e) {
        // Temporary files are gone by now; say what stays.
        std::string left;
        for (const std::filesystem::path& f : written)
            left += (left.empty() ? "" : ", ") + f.string();
        throw HostError(std::string(e.what()) +
                        (left.empty() ? " (the run left no file)" : " (the run left " + left + ")"));
    }
}

} // namespace pmhost
