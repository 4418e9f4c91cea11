/*
 * Runs the apply command. It parses the arguments, plans one ApplyJob per input, runs the jobs on
 * a pool of threads and reports each file's result. runApply plans every output first and checks
 * the plan once, then removes stale temporaries from the output folders. Worker threads then claim
 * inputs through a shared atomic index, while the main thread waits on a condition variable and
 * redraws a progress bar. An input or output of "-" goes through a temporary .wav file made by
 * StandardStream. Results are reported in input order after all threads join, and an interruption
 * is rethrown after the summary.
 */
#include "commands/apply_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iostream>
#include <iomanip>
#include <mutex>
#include <sstream>
#include <thread>

#include "commands/apply_patch.h"
#include "commands/program_environment.h"
#include "core/host_error.h"
#include "core/interruption.h"
#include "core/replacing_file.h"
#include "core/temporary_file.h"
#include "core/temporary_files.h"
#include "core/text.h"
#include "io/output_plan.h"
#include "patch/patch_outputs.h"
#include "session/offline_run.h"

namespace pmhost {

namespace {

namespace fs = std::filesystem;

// One input's fate.
struct FileOutcome {
    // Empty when planning failed; error then says why.
    std::optional<ApplyJob> job;
    std::string error;      // why it failed
    bool done = false;      // written
    bool started = false;
    // samples is the count the run produced, and peak is the largest peak over the run's outputs.
    int64_t samples = 0;
    float peak = 0;
};

// The output counts as a folder when it ends in a slash or backslash, when there are several
// inputs, or when it is already a directory. An error from the directory test counts as not a
// directory.
bool namesFolder(const fs::path& output, size_t inputs)
{
    const std::string text = output.string();
    if (!text.empty() && (text.back() == '/' || text.back() == '\\'))
        return true;
    std::error_code ec;
    return inputs > 1 || fs::is_directory(output, ec);
}

std::string seconds(int64_t samples, int32_t rate)
{
    std::ostringstream s;
    // The rate is floored at 1, so a zero rate never divides by zero. 48000 samples at 48000 Hz
    // print "1.000 s".
    s << std::fixed << std::setprecision(3) << static_cast<double>(samples) / std::max(rate, 1) << " s";
    return s.str();
}

// The batch's progress on a terminal: one line, redrawn, erased at the end.
class BatchProgress {
public:
    BatchProgress(bool enabled, std::ostream& out, size_t files) : enabled_(enabled), out_(out), files_(files) {}
    void draw(double fraction, size_t finished)
    {
        if (!enabled_)
            return;
        const int width = 30;
        // The fraction is clamped to 0 to 1. A fraction of 0.5 fills 15 of the 30 cells and shows
        // 50%.
        const int filled = static_cast<int>(width * std::clamp(fraction, 0.0, 1.0));
        out_ << "\r[" << std::string(static_cast<size_t>(filled), '#') << std::string(static_cast<size_t>(width - filled), '.')
             << "] " << std::setw(3) << static_cast<int>(100 * std::clamp(fraction, 0.0, 1.0)) << "%  " << finished << "/"
             << files_ << (files_ == 1 ? " file" : " files") << std::flush;
        drawn_ = true;
    }
    void erase()
    {
        // Blanks the line with 60 spaces and returns to its start, only if something was drawn.
        if (drawn_)
            out_ << "\r" << std::string(60, ' ') << "\r" << std::flush;
        drawn_ = false;
    }

private:
    bool enabled_;
    std::ostream& out_;
    size_t files_;
    bool drawn_ = false;
};

// Standard input or output as a file: a temporary file in the system's temporary folder,
// removed when done (and by an interruption).
class StandardStream {
public:
    // path_ is declared before ticket_, so the file exists when it is remembered for removal on
    // interruption. The destructor removes the file and then forgets the ticket.
    explicit StandardStream(const char* name)
        : path_(createdWithWavName(name)), ticket_(rememberTemporary(path_))
    {
    }
    ~StandardStream()
    {
        std::error_code ec;
        fs::remove(path_, ec);
        forgetTemporary(ticket_);
    }
    StandardStream(const StandardStream&) = delete;
    StandardStream& operator=(const StandardStream&) = delete;
    const fs::path& path() const { return path_; }

    // Standard input, whole, into the file.
    void fill(std::istream& in)
    {
        std::ofstream to(path(), std::ios::binary);
        if (!to)
            throw HostError(path().string() + ": cannot hold standard input here");
        to << in.rdbuf();
        to.close();
        // The close flushes, so a failed write shows on `to` here, and a stream error on `in`
        // shows as bad().
        if (in.bad() || !to)
            throw HostError("standard input could not be read whole (or " + path().string() + " could not hold it)");
    }
    // The file, whole, to standard output.
    void send(std::ostream& out) const
    {
        std::ifstream from(path(), std::ios::binary);
        out << from.rdbuf();
        out.flush();
        if (!from || !out)
            throw HostError("standard output took the output only in part (closed, full or a broken pipe)");
    }

private:
    // A new file of an unguessable name, made where nothing was (never through a link), and
    // given the ".wav" ending the writer and reader go by.
    static fs::path createdWithWavName(const char* name)
    {
        TemporaryFile made = createTemporaryBeside(fs::temp_directory_path() / (std::string("pmhost-") + name));
        // Only the path is kept; the stream is closed and the file is reopened by name later.
        std::fclose(made.stream);
        fs::path named = made.path;
        named += ".wav";
        std::error_code ec;
        fs::rename(made.path, named, ec);
        if (ec) {
            fs::remove(made.path, ec);
            throw HostError(named.string() + ": cannot make a file for the standard stream here");
        }
        return named;
    }

    fs::path path_;
    int ticket_;
};

} // namespace

int runApply(const ApplyRequest& request, bool progress, std::ostream& report, std::ostream& err,
             std::istream& standardInput, std::ostream& standardOutput)
{
    const ApplyChain chain(request.chain);
    const size_t count = request.inputs.size();
    const bool toStandardOutput = request.output == "-";
    // Standard output carries the audio: the report goes with the errors.
    std::ostream& out = toStandardOutput ? err : report;
    std::optional<StandardStream> standardIn, standardOut;
    // standardIn holds a single file, so standard input can be consumed only once.
    if (std::count(request.inputs.begin(), request.inputs.end(), fs::path("-")) > 1)
        throw HostError("apply: standard input (-) is named twice");
    if (toStandardOutput && count > 1)
        throw HostError("apply: -o - writes one file to standard output: name one input, or a folder for several");
    std::error_code ec;
    if (count > 1 && !request.output.empty() && fs::exists(request.output, ec) && !fs::is_directory(request.output, ec))
        throw HostError("apply: -o " + request.output.string() + " is a file: several inputs go into a folder");
    // A single input with a plain -o path writes that exact file. Otherwise -o names a folder.
    const bool toFolder = !request.output.empty() && !toStandardOutput && namesFolder(request.output, count);

    // Every input's output, planned before anything runs.
    std::vector<FileOutcome> outcomes(count);
    io::OutputPlan plan;
    // Module files enter the plan as inputs, so the check covers every file the run reads.
    for (const ChainStage& s : chain.stages())
        plan.addInput(s.request.module, "the module " + s.request.module.string());
    for (size_t i = 0; i < count; ++i) {
        fs::path input = request.inputs[i];
        const std::string text = input == "-" ? "standard input" : input.string();
        if (input == "-") {
            // A folder output takes each input's own file name, which standard input lacks.
            if (toFolder) {
                outcomes[i].error = "standard input has no name to give its output: write it with -o FILE";
                continue;
            }
            // Standard input is read whole before any job runs, so its file is complete when the
            // job opens it.
            standardIn.emplace("stdin");
            try {
                standardIn->fill(standardInput);
            } catch (const HostError& e) {
                outcomes[i].error = e.what();
                continue;
            }
            input = standardIn->path();
        }
        fs::path folder, name;
        if (toStandardOutput) {
            // With -o -, the audio is written to the stdout temporary file, which is copied to
            // standard output after the summary.
            standardOut.emplace("stdout");
            folder = standardOut->path().parent_path();
            name = standardOut->path().filename();
        } else if (request.output.empty() || !toFolder) {
            folder = request.output.empty() ? fs::path() : request.output.parent_path();
            name = request.output.empty() ? input.filename() : request.output.filename();
        } else {
            folder = request.output;
            name = input.filename();
        }
        // A bad name fails only this input; the others still run.
        if (const std::string problem = io::outputNameProblem(name.string()); !problem.empty()) {
            outcomes[i].error = "the output's name \"" + printable(name.string()) + "\" " + problem;
            continue;
        }
        try {
            outcomes[i].job = planApplyJob(chain, request, input, text, folder, name.string());
        } catch (const HostError& e) {
            outcomes[i].error = e.what();
            continue;
        }
        plan.addInput(input, "the input file " + text);
        plan.addOutput(folder / name, "the output of " + text);
    }
    // Prints the patch of the first input that planned and returns without running anything. If
    // none planned, the first input's error is thrown.
    if (request.printPatch) {
        for (const FileOutcome& o : outcomes)
            if (o.job) {
                out << applyPatchText(chain, *o.job);
                return 0;
            }
        throw HostError(outcomes.front().error);
    }
    // The plan is checked once, with every input and output in it, before any job runs.
    plan.check();

    // Temporary files a killed run left in the output folders.
    std::vector<fs::path> folders;
    // Each output folder is taken once; an empty folder means the current one.
    for (const FileOutcome& o : outcomes)
        if (o.job && std::find(folders.begin(), folders.end(), o.job->outputFolder) == folders.end())
            folders.push_back(o.job->outputFolder);
    for (const fs::path& folder : folders)
        for (const fs::path& stale : removeStaleTemporaries(folder.empty() ? fs::path(".") : folder))
            out << "removed " << printable(stale.string()) << ", left by a run that no longer runs\n";

    int64_t totalFrames = 0;
    for (const FileOutcome& o : outcomes)
        if (o.job)
            totalFrames += std::max<int64_t>(o.job->info.frames, 1);
    std::atomic<int64_t> framesDone{0};
    std::atomic<size_t> next{0};
    std::atomic<size_t> finished{0};
    std::mutex mutex;
    std::condition_variable changed;

    const auto work = [&] {
        // fetch_add hands each index to exactly one thread, and an index at or past count ends
        // that thread's loop.
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            FileOutcome& o = outcomes[i];
            // Inputs that failed planning, and any claimed after an interruption, count as
            // finished without running.
            if (!o.job || interruptionSignal()) {
                finished.fetch_add(1);
                continue;
            }
            o.started = true;
            const int64_t weight = std::max<int64_t>(o.job->info.frames, 1);
            int64_t counted = 0;
            try {
                const Patch patch = applyPatch(chain, *o.job);
                OfflineOptions options;
                options.outputFolder = o.job->outputFolder.empty() ? fs::path(".") : o.job->outputFolder;
                options.eventLog = false;
                options.progress = [&](int64_t done, int64_t total) {
                    // Progress is scaled to the job's weight, and only the difference since the
                    // last call is added. Example: 1000 of 4000 samples in a job of weight 4000
                    // adds 1000.
                    const int64_t now = total > 0 ? weight * std::min(done, total) / total : weight;
                    framesDone.fetch_add(now - counted, std::memory_order_relaxed);
                    counted = now;
                    checkInterruption();
                };
                const OfflineResult result = runOffline(patch, options);
                o.samples = result.samples;
                for (const OutputActivity& a : result.outputs)
                    o.peak = std::max(o.peak, a.peak);
                o.done = true;
            } catch (const Interrupted&) {
                o.error = "interrupted";
            } catch (const std::exception& e) {
                o.error = e.what();
            }
            // The part the run never reported is added here, so a failed or interrupted job still
            // counts its full weight and the bar reaches the total.
            framesDone.fetch_add(weight - counted, std::memory_order_relaxed);
            finished.fetch_add(1);
            // The notify happens under the mutex, so it cannot fall between the main thread's test
            // of finished and its wait.
            std::lock_guard<std::mutex> lock(mutex);
            changed.notify_all();
        }
        // One last wake when this thread runs out of inputs.
        std::lock_guard<std::mutex> lock(mutex);
        changed.notify_all();
    };

    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // A jobs value of 0 means one thread per core. There are never more threads than inputs,
    // counting the separate `last` thread.
    const size_t jobs = std::min<size_t>(count, request.jobs ? request.jobs : cores);
    BatchProgress bar(progress, err, count);
    {
        std::vector<std::thread> workers;
        for (size_t j = 1; j < jobs; ++j)
            workers.emplace_back(work);
        // The main thread draws the line and waits for the workers.
        std::thread last(work);
        // The bar appears only after half a second, so short batches draw nothing. The wait times
        // out every 100 ms, so the bar keeps moving between file completions.
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock<std::mutex> lock(mutex);
        while (finished.load() < count) {
            changed.wait_for(lock, std::chrono::milliseconds(100));
            if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(500))
                bar.draw(totalFrames > 0 ? static_cast<double>(framesDone.load()) / static_cast<double>(totalFrames) : 1.0,
                         finished.load());
        }
        // The mutex is released before joining, because workers lock it to notify.
        lock.unlock();
        last.join();
        for (std::thread& w : workers)
            w.join();
    }
    bar.erase();

    size_t written = 0, failed = 0, cut = 0, unstarted = 0;
    for (size_t i = 0; i < count; ++i) {
        const FileOutcome& o = outcomes[i];
        // Inputs that never planned are shown by the name given on the command line.
        const std::string input = printable(o.job ? o.job->inputText : request.inputs[i].string());
        if (o.done) {
            ++written;
            const ApplyJob& j = *o.job;
            // The reported rate is the requested rate when one was given, otherwise the input's
            // own rate.
            const int32_t rate = j.rate ? *j.rate : j.info.sampleRate;
            out << input << " -> "
                << (toStandardOutput ? std::string("standard output") : printable((j.outputFolder / pathFromUtf8(j.outputName)).string()))
                << ": " << j.info.channels
                << (j.info.channels == 1 ? " channel" : " channels");
            if (j.info.channels > 1 && !j.wide)
                out << " (each through a chain of its own)";
            out << ", " << seconds(o.samples, rate) << " at " << rate << " Hz";
            if (j.rate && *j.rate != j.info.sampleRate)
                out << " (converted from " << j.info.sampleRate << " Hz)";
            out << ", " << io::sampleFormatName(j.format) << (j.dither ? " dithered" : "") << ", peak "
                << std::setprecision(3) << o.peak << "\n";
        } else if (o.started && o.error == "interrupted") {
            ++cut;
        } else if (interruptionSignal() && o.job) {
            ++unstarted;
        } else {
            ++failed;
            err << "pmhost: apply: " << input << ": " << printable(o.error, true) << "\n";
        }
    }
    out << "applied " << printable(chain.text()) << " to " << count << (count == 1 ? " file" : " files") << ": "
        << written << " written";
    if (failed)
        out << ", " << failed << " failed";
    out << "\n";
    // The audio reaches standard output only when its single file was written, and only after the
    // summary went to err.
    if (toStandardOutput && written == 1)
        standardOut->send(standardOutput);
    // An interruption is reported after the summary and rethrown. Otherwise the exit code is 1
    // when any input failed.
    if (const int signal = interruptionSignal()) {
        out.flush();
        err << "pmhost: apply: interrupted by " << signalName(signal) << ": " << written
            << (written == 1 ? " file written stays" : " files written stay") << "; " << cut
            << (cut == 1 ? " file in progress left nothing" : " files in progress left nothing");
        if (unstarted)
            err << "; " << unstarted << (unstarted == 1 ? " file was not started" : " files were not started");
        err << "\n";
        throw Interrupted(signal);
    }
    return failed ? 1 : 0;
}

ApplyCommand::ApplyCommand(CLI::App& app)
{
    command_ = app.add_subcommand(
        "apply", "Apply a chain of modules to audio files with no patch file: pmhost apply Gain.pmx --set "
                 "gain=0.5 in.wav -o out.wav, or many files at once into a folder (-o outdir/), run in "
                 "parallel; the output's extension chooses its type (pmhost apply --help, docs/apply.md)");
    // prefix_command hands every argument after apply to parseApplyArguments. set_help_flag with
    // no name removes CLI11's own help flag, so --help reaches the parser and applyHelp.
    command_->prefix_command();
    command_->set_help_flag();
}

int ApplyCommand::run(std::ostream& out, std::ostream& err)
{
    ApplyRequest request;
    try {
        request = parseApplyArguments(command_->remaining());
    } catch (const HostError& e) {
        err << "pmhost: " << printable(e.what()) << "\n";
        return kUsageError;
    }
    if (request.help) {
        out << applyHelp();
        return 0;
    }
    InterruptionGuard guard;
    // The standard streams are switched to binary before audio passes through them.
    useBinaryStandardStreams();
    // Progress draws only when the standard streams are terminals. out serves as both the report
    // and standard output, and runApply sends the report to err when -o - is used.
    return runApply(request, standardStreamsAreTerminals(), out, err, std::cin, out);
}

} // namespace pmhost
