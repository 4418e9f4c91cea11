// Files through pmhost: a ten-minute 48 kHz file through one Gain and through 32 Gains into a
// recorded file, against the loop a host could at best be, libsndfile reading, multiplying and
// writing the same file in 4096-frame buffers; the same length at 44.1 kHz converted as it is
// read, through one Gain, against the run at 48 kHz; pmhost's peak memory for the one-Gain run
// (a child process, its own high-water mark); and the demo patch with its recordings against
// the same patch without them, each repetition into a folder of its own as a first run would
// write (removing the last repetition's files, a few milliseconds after they were written and
// while the kernel still writes them out, is left out of the time).

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <sndfile.h>

#include "commands/patch_command.h"
#include "io/wav_file.h"
#include "patch/patch_reader.h"
#include "peak_memory.h"
#include "ratio_table.h"
#include "session/offline_run.h"

namespace {

using namespace pmhost;

constexpr int32_t kRate = 48000;
constexpr int64_t kFrames = int64_t(600) * kRate;

std::filesystem::path scratch()
{
    static const std::filesystem::path dir = [] {
        const std::filesystem::path d =
            std::filesystem::temp_directory_path() / ("pm_bench_files_" + std::to_string(getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

// A ten-minute input at `rate`, written once: a ramp that never repeats within a buffer.
std::filesystem::path writeTenMinutes(int32_t rate)
{
    const std::filesystem::path f = scratch() / ("ten_minutes_" + std::to_string(rate) + ".wav");
    const int64_t frames = int64_t(600) * rate;
    io::WavWriter writer(f, rate, 1);
    std::vector<float> block(65536);
    for (int64_t at = 0; at < frames; at += int64_t(block.size())) {
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = float((at + int64_t(i)) % 4801) / 4801.0f - 0.5f;
        writer.write(block.data(), std::min<int64_t>(frames - at, int64_t(block.size())));
    }
    writer.close();
    return f;
}

const std::filesystem::path& tenMinutes()
{
    static const std::filesystem::path file = writeTenMinutes(kRate);
    return file;
}

// The same length at 44.1 kHz, for the run that converts it to the patch's 48 kHz.
const std::filesystem::path& tenMinutesAt44k()
{
    static const std::filesystem::path file = writeTenMinutes(44100);
    return file;
}

std::string gainPatchText(int stages, bool converted)
{
    const std::string gain = std::filesystem::absolute(GAIN_MODULE).generic_string();
    std::string text = "[settings]\nrate = " + std::to_string(kRate) + "\n\n[modules]\ngain = '" + gain + "'\n";
    for (int i = 0; i < stages; ++i)
        text += "\n[[instance]]\nname = \"g" + std::to_string(i) + "\"\nmodule = \"gain\"\nkind = \"processor\"\n";
    if (stages > 1) {
        text += "\nconnections = [";
        for (int i = 1; i < stages; ++i)
            text += std::string(i > 1 ? ", " : "") + "\"g" + std::to_string(i - 1) + ".audioOut -> g" +
                    std::to_string(i) + ".audioIn\"";
        text += "]\n";
    }
    text += "\n[[input]]\nto = \"g0.audioIn\"\nfile = '" +
            (converted ? tenMinutesAt44k() : tenMinutes()).generic_string() + "'\n";
    if (converted)
        text += "resample = true\n";
    text += "\n[[record]]\nfrom = \"g" + std::to_string(stages - 1) + ".audioOut\"\nfile = \"out.wav\"\n";
    return text;
}

// TOML puts `connections` where it stands: keep it before the tables.
std::filesystem::path writeGainPatch(int stages, bool converted = false)
{
    std::string text = gainPatchText(stages, converted);
    const size_t at = text.find("\nconnections = [");
    if (at != std::string::npos) {
        const size_t end = text.find("]\n", at) + 2;
        const std::string connections = text.substr(at + 1, end - at - 1);
        text.erase(at, end - at);
        text = connections + text;
    }
    const std::filesystem::path file =
        scratch() / ("gain" + std::to_string(stages) + (converted ? "_converted" : "") + ".toml");
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return file;
}

void runGains(benchmark::State& state, int stages, bool converted = false)
{
    const Patch patch = readPatchFile(writeGainPatch(stages, converted));
    OfflineOptions options;
    options.outputFolder = scratch() / ("out" + std::to_string(stages) + (converted ? "_converted" : ""));
    for (auto _ : state)
        benchmark::DoNotOptimize(runOffline(patch, options));
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// pmhost itself on the one-Gain patch: its peak memory.
double peakMemoryMiB()
{
    const long kib = pmtest::peakMemoryKiB({PMHOST_PROGRAM, "patch", writeGainPatch(1).string(), "--out",
                                            (scratch() / "out_child").string()});
    return kib < 0 ? -1 : double(kib) / 1024.0;
}

void FileOneGain(benchmark::State& state)
{
    runGains(state, 1);
    static const double peak = peakMemoryMiB();
    state.counters["peak memory MiB (pmhost patch)"] = peak;
}

void FileThirtyTwoGains(benchmark::State& state)
{
    runGains(state, 32);
}

// The same ten minutes at 44.1 kHz, converted as it is read (best sinc) to the patch's 48 kHz.
void FileOneGainConverted(benchmark::State& state)
{
    runGains(state, 1, true);
}

// The limit: libsndfile reads, multiplies and writes in 4096-frame buffers.
void FilePlainLoop(benchmark::State& state)
{
    const std::string out = (scratch() / "plain.wav").string();
    std::vector<float> buffer(4096);
    for (auto _ : state) {
        SF_INFO in{};
        SNDFILE* reader = sf_open(tenMinutes().c_str(), SFM_READ, &in);
        SF_INFO info{};
        info.samplerate = in.samplerate;
        info.channels = 1;
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* writer = sf_open(out.c_str(), SFM_WRITE, &info);
        for (sf_count_t got; (got = sf_readf_float(reader, buffer.data(), 4096)) > 0;) {
            for (sf_count_t i = 0; i < got; ++i)
                buffer[size_t(i)] *= 0.5f;
            sf_writef_float(writer, buffer.data(), got);
        }
        sf_close(writer);
        sf_close(reader);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}

// The demo patch, without its [[record]] tables.
std::string demoWithoutRecords()
{
    std::string text = demoPatchText();
    for (size_t at; (at = text.find("[[record]]")) != std::string::npos;) {
        size_t end = text.find("\n[", at + 10);
        text.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    }
    return text;
}

void runDemo(benchmark::State& state, const std::string& text)
{
    const Patch patch = demoPatch(std::filesystem::path(SIEVELET_MODULE).parent_path(), text);
    OfflineOptions options;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ignored;
        std::filesystem::remove_all(scratch() / "demo", ignored);
        options.outputFolder = scratch() / "demo" / std::to_string(round++);
        state.ResumeTiming();
        benchmark::DoNotOptimize(runOffline(patch, options));
    }
    state.SetItemsProcessed(state.iterations() * patch.totalSamples());
}

void DemoWithRecordings(benchmark::State& state)
{
    runDemo(state, demoPatchText());
}

void DemoWithoutRecordings(benchmark::State& state)
{
    runDemo(state, demoWithoutRecords());
}

// The scratch folder goes when the program ends.
const struct Cleanup {
    ~Cleanup()
    {
        std::error_code ignored;
        std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                        ("pm_bench_files_" + std::to_string(getpid())),
                                    ignored);
    }
} cleanup;

} // namespace

BENCHMARK(FilePlainLoop)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(FileOneGain)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(FileThirtyTwoGains)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(FileOneGainConverted)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(DemoWithRecordings)->Unit(benchmark::kMillisecond);
BENCHMARK(DemoWithoutRecordings)->Unit(benchmark::kMillisecond);

namespace {
const bool added =
    pmbench::addRow({"files: ten minutes through one Gain to a file, against a plain libsndfile loop",
                     "FileOneGain/iterations:2", "FilePlainLoop/iterations:2", 1 / 1.15,
                     "peak memory MiB (pmhost patch)"}) &&
    pmbench::addRow({"files: ten minutes through 32 Gains to a file, against a plain libsndfile loop",
                     "FileThirtyTwoGains/iterations:1", "FilePlainLoop/iterations:2", 0, ""}) &&
    pmbench::addRow({"files: ten minutes at 44.1 kHz converted to 48 kHz through one Gain, against the same at 48 kHz",
                     "FileOneGainConverted/iterations:1", "FileOneGain/iterations:2", 0, ""}) &&
    pmbench::addRow({"files: the demo patch with its recordings, against it without", "DemoWithRecordings",
                     "DemoWithoutRecordings", 1 / 1.2, ""});
}
