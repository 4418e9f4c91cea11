/*
 * Runs a patch to its end without real time, one block at a time, on a single thread. The panel
 * side and the engine exchange values through two plain queues. At each block boundary the panel
 * side first takes the values the processors sent and performs the panel actions that are due.
 * Then the timed messages falling inside the block are queued with their offsets, external inputs
 * are filled, the engine processes the block, and each recorded output is written to a mono WAV
 * file and scanned for activity. The block's log entries are then appended to events.jsonl and
 * cleared. A last panel turn runs after the loop, and the result gathers the files, counts and
 * lost values.
 */
#include "engine/offline_run.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "core/host_error.h"
#include "engine/engine.h"
#include "engine/event_log.h"
#include "engine/panel_side.h"
#include "io/test_signal.h"
#include "io/wav_file.h"

namespace pmhost {

namespace {

// One external audio source, block by block.
struct Feed {
    // The index that addExternalInput returned, used to find this input's buffer before each
    // block.
    int32_t index = 0;  // in the engine
    const AudioFeed* feed = nullptr;
    std::optional<io::SignalGenerator> generator;
};

// A generator fills the whole block. Otherwise one channel is read from the interleaved file, and
// frames past the file's end become silence: with 2 channels, channel 1 at frame 10 reads sample
// 21.
void fillFeed(Feed& f, std::span<float> buffer, int64_t position, int32_t frames)
{
    if (f.generator) {
        f.generator->fill(buffer.data(), frames);
        return;
    }
    const io::AudioData& data = *f.feed->file;
    for (int32_t i = 0; i < frames; ++i) {
        const int64_t frame = position + i;
        buffer[static_cast<size_t>(i)] =
            frame < data.frames ? data.samples[static_cast<size_t>(frame * data.channels + f.feed->channel)] : 0.0f;
    }
}

// The peak is the largest absolute sample seen. Runs are half-open [start, end) ranges of non-zero
// samples at absolute positions, so a run that crosses a block boundary is extended rather than
// split: non-zero samples at 5, 6 and 7 give {5, 8}.
void noteActivity(OutputActivity& a, std::span<const float> samples, int64_t position)
{
    for (size_t i = 0; i < samples.size(); ++i) {
        const float v = std::fabs(samples[i]);
        a.peak = std::max(a.peak, v);
        if (v == 0.0f)
            continue;
        const int64_t at = position + static_cast<int64_t>(i);
        if (!a.runs.empty() && a.runs.back().second == at)
            a.runs.back().second = at + 1;
        else
            a.runs.push_back({at, at + 1});
    }
}

} // namespace

OfflineResult runOffline(const Patch& patch, const OfflineOptions& options)
{
    const std::filesystem::path& folder = options.outputFolder;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw HostError(folder.string() + ": cannot create the output folder (" + ec.message() + ")");

    OfflineResult result;
    // The seconds option overrides the patch's length: 2.5 s at 48000 Hz gives 120000 samples.
    const int64_t total = options.seconds ? std::llround(*options.seconds * patch.settings.sampleRate)
                                          : patch.totalSamples();
    const int32_t block = patch.settings.blockSize;

    PlainValueQueue toProcessors;
    PlainValueQueue toPanels;
    EventLog log(patch);
    EngineOptions engineOptions;
    engineOptions.maxBlockSize = block;
    engineOptions.sampleRate = patch.settings.sampleRate;
    // The panel side pushes into toProcessors and the engine pushes into toPanels, so each queue
    // is filled by one side and emptied by the other.
    Engine engine(patch, engineOptions, toProcessors, toPanels, &log);
    PanelSide panels(patch, toProcessors, toPanels);

    std::vector<Feed> feeds;
    for (const AudioFeed& f : patch.audioFeeds) {
        Feed feed;
        feed.feed = &f;
        feed.index = engine.addExternalInput(f.to, f.streaming());
        if (f.signal)
            feed.generator.emplace(*f.signal, patch.settings.sampleRate);
        feeds.push_back(std::move(feed));
    }

    std::vector<io::WavWriter> writers;
    for (const RecordedOutput& r : patch.outputs) {
        // One mono writer per recorded output, so writers[i], result.outputs[i] and
        // patch.outputs[i] always refer to the same output.
        writers.emplace_back(folder / r.file, patch.settings.sampleRate, 1);
        result.outputs.push_back({patch.pinName(r.from), r.file, {}, 0.0f});
    }

    const std::filesystem::path logFile = folder / "events.jsonl";
    // Binary mode keeps "\n" unchanged, so the same run gives the same bytes on every platform.
    std::ofstream logOut(logFile, std::ios::binary);
    if (!logOut)
        throw HostError(logFile.string() + ": cannot write the event log");

    size_t nextAction = 0;
    size_t nextMessage = 0;
    // MIDI entries are copied into the result before the log is written and cleared. Because the
    // log is cleared here after each block, it only ever holds one block's entries.
    const auto collectLog = [&] {
        for (const LogEntry& e : log.entries()) {
            if (e.kind == LogKind::Midi)
                result.midi.push_back({e.sample, e.from.instance >= 0 ? patch.pinName(e.from) : "patch",
                                       e.to.instance >= 0 ? patch.pinName(e.to) : "", log.valueText(e)});
        }
        result.logLines += static_cast<int64_t>(log.entries().size());
        log.writeJsonLines(logOut);
        log.clear();
    };
    // The panel side's turn at a block boundary.
    const auto uiTurn = [&](int64_t position) {
        // Values from the previous block reach the panels before the actions due at this boundary
        // are performed.
        panels.deliverFromProcessors();
        // An action runs at the boundary at or after its sample, before the block that contains
        // it. The loop stops at the first action still in the future, so actions are taken in list
        // order.
        for (; nextAction < patch.actions.size() && patch.actions[nextAction].sample <= position; ++nextAction) {
            const PanelAction& a = patch.actions[nextAction];
            if (a.kind != PanelAction::Kind::Snapshot) {
                panels.perform(a);
                continue;
            }
            const std::filesystem::path file = folder / a.file;
            // snapshot returns false when drawing is not available, and the action is counted as
            // skipped instead of failing the run.
            if (panels.snapshot(a.instance, a.width, a.height, file))
                result.files.push_back(file);
            else
                ++result.snapshotsSkipped;
        }
    };

    int64_t position = 0;
    while (position < total) {
        // The last block is shorter: a total of 1000 with blocks of 256 gives 256, 256, 256 and
        // 232.
        const auto frames = static_cast<int32_t>(std::min<int64_t>(block, total - position));
        uiTurn(position);
        // Each message falling in this block is queued at its offset into the block. A message
        // whose sample is already past is clamped to offset 0: at position 512, sample 600 goes in
        // at offset 88.
        for (; nextMessage < patch.messages.size() && patch.messages[nextMessage].sample < position + frames;
             ++nextMessage) {
            const TimedMessage& m = patch.messages[nextMessage];
            engine.queueMessage(m.to, static_cast<int32_t>(std::max<int64_t>(m.sample - position, 0)), m.midi,
                                m.bytes.data(), static_cast<int32_t>(m.bytes.size()));
        }
        for (Feed& f : feeds)
            fillFeed(f, engine.externalInput(f.index), position, frames);
        // Runs only after the feeds are filled and the messages queued, so the block sees both.
        engine.process(frames);
        for (size_t i = 0; i < patch.outputs.size(); ++i) {
            const std::span<const float> samples = engine.output(patch.outputs[i].from);
            writers[i].write(samples.data(), frames);
            noteActivity(result.outputs[i], samples, position);
        }
        // Collecting after the outputs keeps each block's log lines together in the file, in block
        // order.
        collectLog();
        position += frames;
        ++result.blocks;
        if (options.progress)
            options.progress(position, total);
    }
    // Steps at the very end (a last snapshot, say) still run.
    uiTurn(position);

    // Snapshot files come first in result.files, then the WAV files, then the log.
    for (size_t i = 0; i < writers.size(); ++i) {
        writers[i].close();
        result.files.push_back(folder / patch.outputs[i].file);
    }
    logOut.close();
    // Errors from writing or closing the log are checked only here.
    if (!logOut)
        throw HostError(logFile.string() + ": could not be written completely");
    result.files.push_back(logFile);
    // Steps never reached, because their sample lies past the end: messages at or after the last
    // sample, and actions after it.
    result.unusedSteps = static_cast<int64_t>(patch.messages.size() - nextMessage + patch.actions.size() - nextAction);
    result.samples = position;
    result.allocationsPerBlockWork = engine.allocations();
    result.lostValues = engine.lostValues() + panels.lostValues();
    return result;
}

} // namespace pmhost
