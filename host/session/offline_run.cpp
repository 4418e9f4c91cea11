/*
 * Runs a patch offline on the calling thread, one block at a time, and gathers the summary it
 * returns. run() builds the engine, panel side, Direct input feeds, timed messages, take writer
 * and optional event log over one prepared run, then loops: fill the inputs, perhaps move the end
 * to where the files' data ended, give the panels their turn, queue due messages, process, record
 * the outputs and take the block's log entries. After the loop it closes the recording and the log
 * and reads counters from the engine, feeds and writer. runOffline() wraps run() so that a failure
 * names the files placed before it.
 */
#include "session/offline_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <ostream>
#include <streambuf>

#include "core/host_error.h"
#include "core/text.h"
#include "core/interruption.h"
#include "engine/engine.h"
#include "engine/event_log.h"
#include "engine/panel_side.h"
#include "core/replacing_file.h"
#include "session/input_feeds.h"
#include "session/take_writer.h"
#include "session/timed_messages.h"

namespace pmhost {

namespace {

// The event log, written into its temporary file (through the stream it was created with,
// never reopened by name) and put in place at the end.
class LogFile {
public:
    // The buffer gets the FILE of file_ in the body, once every member exists; members are
    // declared file_, buffer_, out_ so that buffer_ exists before out_ takes its address.
    explicit LogFile(const std::filesystem::path& file) : file_(file), out_(&buffer_) { buffer_.file = file_.stream(); }
    std::ostream& stream() { return out_; }
    // Past kMaxLogBytes nothing more is written.
    bool full() const { return buffer_.written >= OfflineResult::kMaxLogBytes; }
    // A write that failed earlier left the stream bad, so the check comes before commit and a
    // partial log is never put in place.
    void close()
    {
        out_.flush();
        if (!out_)
            throw HostError(file_.target().string() + ": could not be written completely");
        file_.commit();
    }

private:
    // It has no put area, so each character or run of characters goes straight to the FILE;
    // written counts only the bytes the FILE accepted.
    struct Buffer : std::streambuf {
        std::FILE* file = nullptr;
        int64_t written = 0;
        int_type overflow(int_type c) override
        {
            // An eof passed in is a flush request, not a character; not_eof reports success.
            if (traits_type::eq_int_type(c, traits_type::eof()))
                return traits_type::not_eof(c);
            if (std::fputc(c, file) == EOF)
                return traits_type::eof();
            ++written;
            return c;
        }
        std::streamsize xsputn(const char* s, std::streamsize n) override
        {
            // A short fwrite returns fewer than n, which makes the ostream set its bad bit, which
            // close() reports.
            const auto done = static_cast<std::streamsize>(std::fwrite(s, 1, static_cast<size_t>(n), file));
            written += done;
            return done;
        }
    };
    ReplacingFile file_;
    Buffer buffer_;
    std::ostream out_;
};

// Each file placed is appended to written, so that runOffline can name it if a later step fails.
OfflineResult run(const Patch& patch, const OfflineOptions& options, std::vector<std::filesystem::path>& written)
{
    const std::filesystem::path& folder = options.outputFolder;
    OfflineResult result;
    const PreparedRun prepared = prepareRun(patch, patch.settings.sampleRate, patch.settings.blockSize);
    const int32_t rate = prepared.sampleRate;
    // For example, 2.5 seconds at 48000 Hz gives 120000 samples.
    int64_t total = options.seconds ? std::llround(*options.seconds * rate) : patch.totalSamples();
    result.lengthStated = options.seconds || patch.settings.seconds;
    const int32_t block = prepared.blockSize;
    // Without a stated length the run goes as far as the input files' data, whatever their
    // headers claim (a streamed file may claim none): `total` is then where the headers say
    // it ends, and is moved to where the data did.
    const bool fromTheData = !result.lengthStated && std::any_of(patch.audioFeeds.begin(), patch.audioFeeds.end(),
                                                                 [](const AudioFeed& f) { return f.file != nullptr; });
    // Limits the run would meet are met before it starts (or, as far as the data goes, as it meets them).
    if (!fromTheData)
        checkRecordingLength(patch, total);

    // The folder is made here because snapshots and the log need it; TakeWriter makes it only when
    // the patch records something.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        throw HostError(folder.string() + ": cannot create the output folder (" + ec.message() + ")");

    PlainValueQueue toProcessors;
    PlainValueQueue toPanels;
    EventLog log(patch);
    EngineOptions engineOptions;
    engineOptions.maxBlockSize = block;
    engineOptions.sampleRate = rate;
    engineOptions.checkSettledClaims = options.check;
    Engine engine(patch, engineOptions, toProcessors, toPanels, &log);
    PanelSide panels(patch, toProcessors, toPanels);
    InputFeeds inputs(prepared, engine, InputFeeds::Reading::Direct, total);
    result.filesRead = inputs.files();
    TimedMessages messages(prepared);
    TakeWriter recording(patch, folder, rate, io::WriteMode::Whole);
    // One pointer per recorded pin, taken again from the engine's outputs after every block.
    std::vector<const float*> recorded(recording.pins().size());
    std::optional<LogFile> logFile;
    if (options.eventLog)
        logFile.emplace(folder / "events.jsonl");

    // Index of the first panel action not yet performed; shared by uiTurn and the count of unused
    // steps.
    size_t nextAction = 0;
    // Takes one block's log entries: MIDI ones go into the summary up to kKeptMidi and are only
    // counted after that, and all entries are written or counted as left out; clearing leaves the
    // next block only its own.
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
        if (logFile && logFile->full()) {
            result.logLeftOut += static_cast<int64_t>(log.entries().size());
        } else {
            result.logLines += static_cast<int64_t>(log.entries().size());
            if (logFile)
                log.writeJsonLines(logFile->stream());
        }
        log.clear();
    };
    // The panel side's turn at a block boundary.
    const auto uiTurn = [&](int64_t position) {
        panels.deliverFromProcessors();
        for (; nextAction < prepared.actions.size() && prepared.actions[nextAction].sample <= position; ++nextAction) {
            const PanelAction& a = *prepared.actions[nextAction].action;
            if (a.kind != PanelAction::Kind::Snapshot) {
                panels.perform(a);
                continue;
            }
            const std::filesystem::path file = folder / pathFromUtf8(a.file);
            // A false return is a build that cannot paint; the snapshot is counted as skipped
            // rather than failing the run.
            if (panels.snapshot(a.instance, a.width, a.height, file)) {
                result.files.push_back(file);
                written.push_back(file);
            } else {
                ++result.snapshotsSkipped;
            }
        }
    };

    // The MIDI files' last messages: the run goes at least that far.
    int64_t midiEnd = 0;
    // Audio-feed files are left out since their end comes from their data; the rest (the MIDI
    // files) set how far the run must go at least.
    for (const InputFileLength& f : patch.inputFiles)
        if (std::none_of(patch.audioFeeds.begin(), patch.audioFeeds.end(),
                         [&](const AudioFeed& a) { return a.file && a.file->file == f.file; }))
            midiEnd = std::max(midiEnd, f.samples);
    const int64_t tail = std::llround(patch.settings.tail * rate);
    bool dataEnded = false;

    int64_t position = 0;
    while (position < total) {
        // The last block is cut short: a total of 1000 with a block of 256 gives 256, 256, 256 and
        // 232.
        auto frames = static_cast<int32_t>(std::min<int64_t>(block, total - position));
        inputs.fill(frames);
        // The end is moved once: with block 256, position 512, data ending at 600 and no tail,
        // total becomes 600 and this block shrinks to 88 frames; data ending at 300 gives total
        // 512 and the block just filled is not processed.
        if (fromTheData && !dataEnded && inputs.filesEnded()) {
            // The files' data ended in this block or before it: the run ends the tail after.
            dataEnded = true;
            int64_t dataEnd = midiEnd;
            for (const InputFeeds::FileEnd& e : inputs.fileEnds())
                dataEnd = std::max(dataEnd, e.frames);
            total = std::max(dataEnd + tail, position);
            if (position == total)
                break;
            frames = static_cast<int32_t>(std::min<int64_t>(frames, total - position));
        }
        // With the length coming from the data, the recording size limit is checked as the run
        // grows, one block ahead.
        if (fromTheData)
            checkRecordingLength(patch, position + frames);
        // Panels go before the messages and processing, so what they send reaches the processors
        // in this block.
        uiTurn(position);
        messages.queueDue(engine, position, frames);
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

    // close() adds each file to written as it is placed, so a failure partway still names the
    // files already placed.
    for (const std::filesystem::path& f : recording.close(&written))
        result.files.push_back(f);
    if (logFile) {
        logFile->close();
        result.files.push_back(folder / "events.jsonl");
    }
    result.outputs = recording.activity();
    result.notANumber = recording.notANumber();
    // Panel actions past nextAction were never reached and count as unused, as do messages not
    // queued.
    result.unusedSteps = messages.remaining() + static_cast<int64_t>(prepared.actions.size() - nextAction);
    result.samples = position;
    // Files whose data ended before the run did, or before where their headers said.
    for (const InputFeeds::FileEnd& e : inputs.fileEnds()) {
        if (!e.dataEnded)
            continue;
        const auto length = std::find_if(patch.inputFiles.begin(), patch.inputFiles.end(),
                                         [&](const InputFileLength& f) { return f.file == e.file; });
        if (length == patch.inputFiles.end())
            continue;
        // A claimed length at or above kLastSample counts as unknown, so such a file is always
        // listed once its data ends.
        const bool unknown = length->samples >= kLastSample;
        if (unknown || e.frames < length->samples)
            result.inputsEndedEarly.push_back({length->text, length->samples, e.frames, unknown});
    }
    result.allocationsPerBlockWork = engine.allocations();
    result.lostValues = engine.lostValues() + panels.lostValues();
    result.brokenClaims = engine.brokenSettledClaims();
    for (const Engine::Dropped& d : engine.droppedMessages())
        result.dropped.push_back({patch.pinName(d.from) + " -> " + patch.pinName(d.to), d.count});
    return result;
}

} // namespace

// Interrupted is rethrown with the placed files attached; a HostError is replaced by one whose
// message adds them; any other exception passes through unchanged.
OfflineResult runOffline(const Patch& patch, const OfflineOptions& options)
{
    std::vector<std::filesystem::path> written;
    const auto leftText = [&] {
        std::string left;
        for (const std::filesystem::path& f : written)
            left += (left.empty() ? "" : ", ") + f.string();
        return left;
    };
    try {
        return run(patch, options, written);
    } catch (Interrupted& e) {
        e.setLeft(leftText());
        throw;
    } catch (const HostError& e) {
        // Temporary files are gone by now; say what stays.
        const std::string left = leftText();
        throw HostError(std::string(e.what()) +
                        (left.empty() ? " (the run left no file)" : " (the run left " + left + ")"));
    }
}

} // namespace pmhost
