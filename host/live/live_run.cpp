#include "live/live_run.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>

#include "core/host_error.h"
#include "core/text.h"
#include "devices/audio_device.h"
#include "engine/engine.h"
#include "engine/event_log.h"
#include "engine/live_value_queue.h"
#include "engine/panel_side.h"
#include "io/rate_converter.h"
#include "patch/patch_outputs.h"
#include "patch/patch_state.h"
#include "patch/prepared_run.h"
#include "live/crash_report.h"
#include "live/live_processing.h"
#include "live/module_reload.h"
#include "live/run_keeper.h"
#include "session/frame_ring.h"
#include "live/status_line.h"
#include "live/stop_request.h"
#include "live/take_headers.h"
#include "session/take_writer.h"
#include "windows/live_windows.h"

namespace pmhost {

namespace {

using Clock = std::chrono::steady_clock;

// Values in flight between the threads, each way.
constexpr size_t kQueueCapacity = 1024;
// The engine's log, per cycle, before the main thread takes it.
constexpr size_t kLogEntriesPerCycle = 16384;
constexpr size_t kLogBytesPerCycle = 262144;

// The run plays at the device's rate and block size. A file at another rate plays converted
// when its input allows it.
PreparedRun prepareForDevice(const Patch& patch, const AudioDevice& device)
{
    const uint32_t rate = device.sampleRate();
    for (const AudioFeed& f : patch.audioFeeds) {
        if (!f.file || f.file->sampleRate == static_cast<int32_t>(rate))
            continue;
        const std::string rates = patch.file.string() + ":" + std::to_string(f.place.line) + ": " + f.text +
                                  " is at " + std::to_string(f.file->sampleRate) + " Hz, the " + device.kind() +
                                  " runs at " + std::to_string(rate) + " Hz";
        if (!f.resample)
            throw HostError(rates + ": set resample = true on its [[input]] to convert it");
        const std::string why = io::RateConverter::refusal(f.file->sampleRate, static_cast<int32_t>(rate), f.file->channels);
        if (!why.empty())
            throw HostError(rates + " and it cannot be converted: " + why);
    }
    return prepareRun(patch, static_cast<int32_t>(rate), static_cast<int32_t>(device.blockSize()));
}

bool hasPanels(const Patch& patch)
{
    for (const PatchInstance& i : patch.instances)
        if (i.isPanel())
            return true;
    return false;
}

std::string seconds(int64_t samples, uint32_t rate)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(samples) / rate);
    return text;
}

// "the processor "gate" (class "Orbelle" of Orbelle.pmx)"
std::string processorName(const Patch& patch, int32_t instance)
{
    const PatchInstance& inst = patch.instances[static_cast<size_t>(instance)];
    return "the processor \"" + inst.name + "\" (class \"" + inst.plugin->identifier + "\" of " +
           patch.modules[static_cast<size_t>(inst.module)].file.filename().string() + ")";
}

// The recording's files, written on the run keeper's thread as the samples arrive: they grow
// under their own names. The event log is flushed after every drain and the WAV files (buffer
// and header) every kFlushEvery, so that the files can be read whatever ends the process; a
// fatal signal brings the headers up to what the files hold (TakeHeaders).
class TakeDrain {
public:
    TakeDrain(const Patch& patch, const std::filesystem::path& folder, uint32_t rate, int64_t maxLogBytes)
        : folder_(folder), maxLogBytes_(maxLogBytes), recording_(patch, folder, static_cast<int32_t>(rate), io::WriteMode::Growing),
          fileLog_(patch)
    {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec)
            throw HostError(folder.string() + ": cannot create the output folder (" + ec.message() + ")");
        const size_t pins = recording_.pins().size();
        for (const RecordedOutput& r : patch.outputs)
            headers_.add(folder / pathFromUtf8(r.file));
        ring_ = std::make_unique<FrameRing>(pins, size_t(rate) * 4);
        logFile_ = folder / kEventLogName;
        logOut_.open(logFile_, std::ios::binary);
        if (!logOut_)
            throw HostError(logFile_.string() + ": cannot write the event log");
        interleaved_.resize(pins * kChunk);
        channels_.assign(pins, std::vector<float>(kChunk));
        for (const std::vector<float>& c : channels_)
            channelData_.push_back(c.data());
    }

    FrameRing* ring() { return recording_.pins().empty() ? nullptr : ring_.get(); }
    const std::filesystem::path& folder() const { return folder_; }
    // An outside source of the processing side's log, named the same here (same order).
    void addSource(const std::string& name) { fileLog_.addSource(name); }

    // Writes what arrived, up to `limit` samples in all.
    void drain(LiveProcessing& processing, int64_t limit)
    {
        const size_t width = ring_->channels();
        for (size_t frames; (frames = ring_->read(interleaved_.data(), kChunk)) > 0;) {
            const auto keep = static_cast<size_t>(std::clamp<int64_t>(limit - written_, 0, static_cast<int64_t>(frames)));
            for (size_t c = 0; c < width; ++c)
                for (size_t i = 0; i < keep; ++i)
                    channels_[c][i] = interleaved_[i * width + c];
            if (keep > 0)
                recording_.write(channelData_.data(), static_cast<int32_t>(keep), written_);
            written_ += static_cast<int64_t>(keep);
        }
        if (Clock::now() - lastFlush_ >= kFlushEvery) {
            lastFlush_ = Clock::now();
            recording_.flush();
        }
        LoggedEvent e;
        bool logged = false;
        while (processing.popLogged(e))
            if (e.entry.sample < limit) {
                fileLog_.add(e.entry.sample, e.entry.kind, e.entry.from, e.entry.to, e.bytes, e.entry.size,
                             e.entry.streaming);
                logged = true;
            }
        if (logged) {
            // Past the cap, as offline, the entries are counted and left out.
            if (logFull_) {
                logLeftOut_ += static_cast<int64_t>(fileLog_.entries().size());
            } else {
                fileLog_.writeJsonLines(logOut_);
                logOut_.flush();
                logFull_ = logOut_.tellp() >= std::streamoff(maxLogBytes_);
            }
            fileLog_.clear();
        }
    }

    // What reached the main thread before a crash, on disk: the crash report then finishes the
    // headers. Nothing may throw out of here.
    void writeBeforeCrash(LiveProcessing& processing, int64_t limit) noexcept
    {
        try {
            drain(processing, limit);
            recording_.flush();
        } catch (...) {
        }
    }

    std::vector<std::filesystem::path> close()
    {
        std::vector<std::filesystem::path> files = recording_.close();
        logOut_.close();
        if (!logOut_)
            throw HostError(logFile_.string() + ": could not be written completely");
        files.push_back(logFile_);
        return files;
    }

    uint64_t lostFrames() const { return ring_->lostFrames(); }
    int64_t logLeftOut() const { return logLeftOut_; }

private:
    static constexpr size_t kChunk = 4096;
    static constexpr auto kFlushEvery = std::chrono::milliseconds(250);
    std::filesystem::path folder_;
    int64_t maxLogBytes_ = 0;
    TakeWriter recording_;
    TakeHeaders headers_;
    std::unique_ptr<FrameRing> ring_;
    EventLog fileLog_;
    std::filesystem::path logFile_;
    std::ofstream logOut_;
    bool logFull_ = false;
    int64_t logLeftOut_ = 0;
    std::vector<float> interleaved_;
    std::vector<std::vector<float>> channels_;
    std::vector<const float*> channelData_;
    int64_t written_ = 0;
    Clock::time_point lastFlush_ = Clock::now();
};

} // namespace

LiveResult playLive(Patch& patch, const LivePorts& ports, const LiveOptions& options, std::ostream& out)
{
    if (options.seconds && (!(*options.seconds > 0) || !std::isfinite(*options.seconds)))
        throw HostError("--seconds must be more than 0");

    // Panels in windows where this build has them; else they play without, as --no-windows.
    const bool windowed = options.windows && liveWindowsAvailable();
    // The display first: a patch with panels cannot show them without one, and should not
    // open the device only to give up.
    std::unique_ptr<LiveWindows> windows;
    if ((windowed && hasPanels(patch)) || options.controls)
        windows = connectLiveWindows();

    DeviceChoice choice;
    choice.device = options.device;
    choice.server = options.server;
    choice.clientName = options.clientName;
    choice.clockRate = static_cast<uint32_t>(patch.settings.sampleRate);
    choice.clockBlock = static_cast<uint32_t>(patch.settings.blockSize);
    choice.block = options.buffer;
    const std::unique_ptr<AudioDevice> device = openAudioDevice(choice);
    const PreparedRun run = prepareForDevice(patch, *device);
    const uint32_t rate = device->sampleRate();

    std::unique_ptr<TakeDrain> recorder;
    std::optional<EventLog> audioLog;
    if (!options.recordFolder.empty()) {
        recorder = std::make_unique<TakeDrain>(patch, options.recordFolder, rate, options.maxLogBytes);
        audioLog.emplace(patch, kLogEntriesPerCycle, kLogBytesPerCycle, true);
    }

    // The modules play from copies of their own, so that a rebuild can be reloaded.
    std::unique_ptr<ModuleReload> reload;
    if (options.watch)
        reload = std::make_unique<ModuleReload>(patch);

    const std::vector<int32_t> pins = LiveValueQueue::pinsPerInstance(patch);
    LiveValueQueue toProcessors(kQueueCapacity, pins);
    LiveValueQueue toPanels(kQueueCapacity, pins);
    EngineOptions engineOptions;
    engineOptions.maxBlockSize = static_cast<int32_t>(device->blockSize());
    engineOptions.fixedCapacity = true;
    engineOptions.sampleRate = rate;
    Engine engine(patch, engineOptions, toProcessors, toPanels, audioLog ? &*audioLog : nullptr);
    PanelSide panels(patch, toProcessors, toPanels);
    // The control window follows what the processors take and send.
    std::unique_ptr<LiveValueQueue> watched;
    if (options.controls) {
        watched = std::make_unique<LiveValueQueue>(kQueueCapacity, pins);
        engine.watchValues(watched.get());
    }

    for (const LivePort& p : ports.outputs)
        device->addAudioOutput(p.name);
    for (const LivePort& p : ports.inputs)
        device->addAudioInput(p.name);
    for (const LivePort& p : ports.midi)
        device->addMidiInput(p.name);
    if (recorder)
        for (size_t i = 0; i < device->midiInputCount(); ++i)
            recorder->addSource(device->midiInputName(static_cast<int>(i)));
    LiveProcessing processing(run, ports, *device, engine, toPanels, recorder ? recorder->ring() : nullptr,
                              audioLog ? &*audioLog : nullptr);

    if (windows)
        windows->open(patch, panels, toProcessors, watched.get(), windowed, options.controls, options.clientName);
    // However the run ends, the windows close before the panels and queues they use go away.
    struct WindowsClosing {
        LiveWindows* windows;
        ~WindowsClosing()
        {
            if (windows)
                windows->close();
        }
    } windowsClosing{windows.get()};

    StopRequest stop;
    const CrashReport crashReport(patch, engine);
    device->activate(processing);
    // However the run ends (an error writing the files, say), the callback stops before what
    // it uses goes away.
    struct Deactivation {
        AudioDevice& device;
        ~Deactivation() { device.deactivate(); }
    } deactivation{*device};
    out << "playing " << patch.file.string() << " on " << device->description() << ": " << rate << " Hz, "
        << device->blockSize() << " frames per block\n";
    for (size_t i = 0; i < device->audioOutputCount(); ++i)
        out << "  output " << device->audioOutputName(static_cast<int>(i)) << "\n";
    for (size_t i = 0; i < device->audioInputCount(); ++i)
        out << "  input " << device->audioInputName(static_cast<int>(i)) << "\n";
    for (size_t i = 0; i < device->midiInputCount(); ++i)
        out << "  MIDI input " << device->midiInputName(static_cast<int>(i)) << "\n";
    for (const std::string& line : device->connectOutputs(options.connect))
        out << "  " << line << "\n";
    for (const std::string& line : device->notes())
        out << "  " << line << "\n";
    if (!windowed && hasPanels(patch))
        out << "  panels without windows" << (options.windows ? " (this build shows none yet)" : "")
            << ": their scripts run" << (recorder ? "" : " (snapshots need --record)") << "\n";
    out << (windows ? windows->howToStop() : std::string("Ctrl-C stops.")) << "\n" << std::flush;

    const int64_t limit = options.seconds ? std::llround(*options.seconds * rate) : INT64_MAX;
    const auto stallNanoseconds = static_cast<int64_t>(options.stallSeconds * 1e9);
    StatusLine status(out, options.statusLine);
    LiveResult result;
    result.sampleRate = rate;
    result.maxLogBytes = options.maxLogBytes;
    result.firstBlockSize = device->blockSize();
    size_t nextAction = 0;
    std::vector<std::filesystem::path> snapshots;
    auto lastLook = Clock::now();
    char stallText[32];
    std::snprintf(stallText, sizeof stallText, "%g", options.stallSeconds);
    const auto fillResult = [&] {
        result.blockSize = device->currentBlockSize();
        result.samples = std::min(processing.position(), limit);
        result.xruns = device->xruns();
        result.allocations = processing.allocations();
        result.queueDrops = toProcessors.dropped() + toPanels.dropped();
        result.lostValues = engine.lostValues() + panels.lostValues() + (windows ? windows->lostValues() : 0);
        result.lostEvents = engine.lostEvents();
        result.lostLogEntries = processing.lostLogEntries() + (audioLog ? audioLog->lost() : 0);
        result.lateInputFrames = processing.lateInputFrames();
        result.libraryMessages = device->libraryMessages();
        result.lastLibraryMessage = device->lastLibraryMessage();
        result.libraryName = device->libraryName();
        if (reload) {
            result.reloads = reload->reloads();
            result.refusedReloads = reload->refusals();
        }
    };
    // What the user set: the control window's rows, and the panels' out pins that left their
    // defaults (what a panel sends is the user's doing).
    const auto saveState = [&] {
        std::vector<StateValue> values = windows ? windows->controlValues() : std::vector<StateValue>{};
        for (size_t i = 0; i < patch.instances.size(); ++i) {
            const PatchInstance& inst = patch.instances[i];
            if (!inst.isPanel())
                continue;
            for (const PinDescription& pin : inst.plugin->pins) {
                const std::vector<uint8_t>& held = panels.heldValue(static_cast<int32_t>(i), pin.index);
                if (pin.direction == PinDirection::Out && held != rawPinValue(pin.defaultValue))
                    values.push_back({{static_cast<int32_t>(i), pin.index}, held});
            }
        }
        writeState(patch, values, options.saveState);
        return values.size();
    };
    const auto reached = [&] {
        return seconds(std::min(processing.position(), limit), rate) +
               (options.seconds ? " of the " + seconds(limit, rate) + " asked for" : std::string());
    };
    // The keeper's state, and the keeper: made below. It stops before its work is taken over
    // here, and before what it uses goes away.
    std::mutex noteMutex;
    std::string statusNote;
    const auto endIsDue = [&] {
        return processing.position() >= limit || StopRequest::requested() ||
               processing.busyNanoseconds() > stallNanoseconds || device->stopped();
    };
    auto lastStatus = Clock::now();
    std::unique_ptr<RunKeeper> keeper;
    // Ends the process from here, the files finished and the summary given: for a thread stuck
    // inside a module (it can be neither stopped nor waited for), and for a lost display (the
    // windowing library may be called no more, so the windows cannot be taken down).
    const auto abandonRun = [&](const std::string& why, bool audioStuck) {
        std::string problem = keeper ? keeper->halt() : std::string();
        if (!audioStuck)
            device->deactivate();
        status.finish();
        result.ended = why;
        result.failed = true;
        fillResult();
        if (recorder && problem.empty()) {
            try {
                recorder->drain(processing, limit);
                result.lostFrames = recorder->lostFrames();
                result.logLeftOut = recorder->logLeftOut();
                result.files = recorder->close();
            } catch (const std::exception& e) {
                problem = e.what();
            }
        }
        if (options.abandon)
            options.abandon(result);
        out.flush();
        std::cerr << "pmhost: " << result.ended << "\n";
        if (!problem.empty())
            std::cerr << "pmhost: " << problem << "\n";
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(1);
    };
    if (windows)
        windows->onLost([&] { abandonRun(windows->lost() + " at " + reached(), false); });

    // What may not wait for the user-interface thread goes on in the keeper's: the take drained,
    // the input files read ahead, the status line; and when the run's end is due, the windows
    // are told, so that a window being moved or a menu open does not hold the end back.
    keeper = std::make_unique<RunKeeper>(std::chrono::milliseconds(10), [&] {
        // A processor crashed on the audio thread: what it handed over is written, then the
        // crash report ends the process.
        if (CrashReport::audioThreadCrashed()) {
            if (recorder)
                recorder->writeBeforeCrash(processing, limit);
            CrashReport::written();
            return false;
        }
        processing.readInputsAhead();
        if (recorder)
            recorder->drain(processing, limit);
        if (windows && endIsDue())
            windows->interrupt();
        if (Clock::now() - lastStatus >= std::chrono::milliseconds(250)) {
            lastStatus = Clock::now();
            const CycleMeter::Reading load = processing.meter().take();
            LiveFigures f;
            f.sampleRate = rate;
            f.blockSize = device->currentBlockSize();
            f.patchLoad = load.averagePercent;
            f.peakLoad = load.peakPercent;
            f.serverLoad = device->deviceLoad();
            f.xruns = device->xruns();
            f.queueDrops = toProcessors.dropped() + toPanels.dropped();
            f.seconds = static_cast<double>(std::min(processing.position(), limit)) / rate;
            {
                const std::lock_guard<std::mutex> lock(noteMutex);
                f.note = statusNote;
            }
            status.update(f);
        }
        return true;
    });
    for (;;) {
        // The keeper writes what the audio thread handed over; the crash report ends the
        // process.
        if (CrashReport::audioThreadCrashed())
            for (;;)
                std::this_thread::sleep_for(std::chrono::seconds(1));
        // The take could not be written, or an input file read: the run ends with the error
        // (thrown by stop() below).
        if (keeper->failed())
            break;
        if (StopRequest::requested()) {
            result.ended = StopRequest::reason();
            break;
        }
        // A process call that does not return: the thread inside the module can be neither
        // stopped nor waited for. The files are finished and the process ends.
        if (processing.busyNanoseconds() > stallNanoseconds) {
            const int32_t instance = engine.runningInstance();
            abandonRun((instance >= 0 ? processorName(patch, instance) + " has not returned from process"
                                      : std::string("the audio thread has not finished its cycle")) +
                           " for " + stallText + " s, at " + reached() + ": the run is abandoned",
                       true);
        }
        const int64_t position = processing.position();
        if (position >= limit) {
            result.ended = "played the seconds asked for";
            break;
        }
        // A server drops a client whose cycle does not end: that is a stall, seen above.
        if (device->stopped() && processing.busyNanoseconds() == 0) {
            result.ended = "the " + device->kind() + " stopped the run at " + reached() + ": " + device->stopReason();
            result.failed = true;
            break;
        }
        if (windows && !windows->lost().empty()) {
            result.ended = windows->lost() + " at " + reached();
            result.failed = true;
            break;
        }
        if (windows && windows->allClosed()) {
            result.ended = windows->closedReason();
            break;
        }

        // Nothing more is asked of a display that went away (see above).
        if (windows && !windows->handleEvents())
            continue;
        // Values the processors sent, and the patch's timed steps for panels when due. With
        // windows, its scripts are the user's to play now: only the values it sets run.
        // Without, every step runs as it does offline.
        panels.deliverFromProcessors();
        for (; nextAction < run.actions.size() && run.actions[nextAction].sample <= position; ++nextAction) {
            const PanelAction& a = *run.actions[nextAction].action;
            if (windowed) {
                if (!a.scripted && a.kind == PanelAction::Kind::SetPin)
                    panels.perform(a);
            } else if (a.kind != PanelAction::Kind::Snapshot) {
                panels.perform(a);
            } else if (!recorder) {
                ++result.snapshotsSkipped;
            } else if (panels.snapshot(a.instance, a.width, a.height, recorder->folder() / pathFromUtf8(a.file))) {
                snapshots.push_back(recorder->folder() / pathFromUtf8(a.file));
            } else {
                ++result.snapshotsUnpainted;
            }
        }
        if (windows)
            windows->paint();
        if (windows && windows->takeSaveRequest()) {
            if (options.saveState.empty()) {
                status.message("pmhost: no state saved: the run has no --save-state file");
            } else {
                try {
                    const size_t count = saveState();
                    status.message("pmhost: saved " + std::to_string(count) + " values to " + options.saveState.string());
                } catch (const std::exception& e) {
                    status.message(std::string("pmhost: ") + e.what());
                }
            }
        }
        toProcessors.flush();

        if (reload && Clock::now() - lastLook >= std::chrono::milliseconds(50)) {
            lastLook = Clock::now();
            const auto repaint = [&](int32_t instance) {
                if (windows)
                    windows->repaint(instance);
            };
            if (const std::optional<std::string> news = reload->poll(engine, panels, repaint)) {
                status.message("pmhost: " + *news);
                const std::lock_guard<std::mutex> lock(noteMutex);
                statusNote = "reloads " + std::to_string(reload->reloads()) +
                             (reload->refusals() > 0 ? ", refused " + std::to_string(reload->refusals()) : "");
            }
        }
        if (windows && windows->lost().empty())
            windows->wait(10);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The callback in progress must end before the device stops (devices/audio_device.h): one that
    // does not is a stall like any other.
    while (processing.busyNanoseconds() > 0) {
        const int32_t instance = engine.runningInstance();
        if (processing.busyNanoseconds() > stallNanoseconds)
            abandonRun((instance >= 0 ? processorName(patch, instance) + " has not returned from process"
                                      : std::string("the audio thread has not finished its cycle")) +
                           " for " + stallText + " s, at " + reached() + " (" + result.ended + " meanwhile)",
                       true);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The keeper's failure, if any, is the run's.
    keeper->stop();
    device->deactivate();
    status.finish();
    // The state before the windows that hold it close; a failure to write it does not lose the take.
    std::string stateProblem;
    if (!options.saveState.empty()) {
        try {
            saveState();
        } catch (const std::exception& e) {
            stateProblem = e.what();
        }
    }
    if (windows)
        windows->close();
    fillResult();
    // The device has stopped: the counts per connection stay as they are.
    for (const Engine::Dropped& d : engine.droppedMessages())
        result.dropped.push_back({patch.pinName(d.from) + " -> " + patch.pinName(d.to), d.count});
    if (recorder) {
        recorder->drain(processing, limit);
        result.lostFrames = recorder->lostFrames();
        result.logLeftOut = recorder->logLeftOut();
        result.files = recorder->close();
    }
    result.files.insert(result.files.end(), snapshots.begin(), snapshots.end());
    if (!options.saveState.empty() && stateProblem.empty())
        result.files.push_back(options.saveState);
    result.stateError = stateProblem;
    return result;
}

} // namespace pmhost
