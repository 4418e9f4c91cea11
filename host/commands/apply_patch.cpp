/*
 * Builds, for each input file, the patch `pmhost apply` runs and reads it back. ApplyChain's
 * constructor loads each distinct module path once into `loaded_`, picks each stage's processor,
 * sorts its audio and MIDI pins and turns every --set into a checked TOML literal. planApplyJob
 * reads one input's header to settle the rate, the output format, dither and whether the chain is
 * wide. applyPatchText writes TOML from the chain and the job, and applyPatch parses that text
 * through `source()`, which hands back the modules already loaded. The source captures `this`, so
 * it holds only while the chain lives.
 */
#include "commands/apply_patch.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <set>
#include <sstream>

#include "core/host_error.h"
#include "core/text.h"
#include "description/pin_value_text.h"
#include "io/audio_file_type.h"
#include "io/rate_converter.h"

namespace pmhost {

namespace {

// `text` as a TOML basic string.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A path as the patch writes it: forward slashes on every platform.
std::string pathText(const std::filesystem::path& path)
{
    // Forward slashes also spare the backslash escaping that `quoted` would add: on Windows,
    // dir\x.wav is written as "dir/x.wav".
    return quoted(path.generic_string());
}

// A pin value as a TOML literal of its type.
std::string literal(const PinValue& value)
{
    if (const bool* b = std::get_if<bool>(&value))
        return *b ? "true" : "false";
    if (const int32_t* i = std::get_if<int32_t>(&value))
        return std::to_string(*i);
    if (const float* f = std::get_if<float>(&value)) {
        char buffer[64];
        // to_chars gives the shortest text that reads back as the same float, so 1.0f comes out as
        // "1". The ".0" keeps it a TOML float ("1.0"), while "0.5", "1e+20", "inf" and "nan"
        // already hold one of . e E n and stay as they are.
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, *f).ptr;
        std::string text(buffer, end);
        if (text.find_first_of(".eEn") == std::string::npos)
            text += ".0";
        return text;
    }
    if (const std::u16string* t = std::get_if<std::u16string>(&value))
        return quoted(narrow(*t));
    // Any other alternative is written as an empty string.
    return "\"\"";
}

// A name for the patch from the module file's: letters, digits and '_', lower case.
std::string stageName(const std::filesystem::path& module, const std::set<std::string>& taken)
{
    // "My-Gain 2.pmx" gives "my_gain_2" and "3band.pmx" gives "m3band". A name already taken gets
    // a number from 2 up: the second "gain" becomes "gain2", the third "gain3".
    std::string base;
    for (const char c : module.stem().string())
        base += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c))) : '_';
    if (base.empty() || std::isdigit(static_cast<unsigned char>(base[0])))
        base = "m" + base;
    std::string name = base;
    for (int n = 2; taken.count(name); ++n)
        name = base + std::to_string(n);
    return name;
}

// The one key for `loaded_` in both the constructor and `source()`, so "a/./gain.pmx" and
// "a/gain.pmx" share an entry. Normalising is purely textual: links are not resolved.
std::string key(const std::filesystem::path& path)
{
    return path.lexically_normal().generic_string();
}

// The sample format an output keeps of an input stored in `bits` bits.
io::SampleFormat formatOf(const io::AudioFileInfo& info)
{
    // Integer files of 1 to 16 bits keep Pcm16 and 24-bit files keep Pcm24. Anything else (floats,
    // 32-bit integers, bits 0) falls to Float32.
    if (!info.floating && info.bits > 0 && info.bits <= 16)
        return io::SampleFormat::Pcm16;
    if (!info.floating && info.bits == 24)
        return io::SampleFormat::Pcm24;
    return io::SampleFormat::Float32;
}

} // namespace

// A module file named twice loads once, and both stages share its pointer, but each stage still
// gets a name of its own ("gain", "gain2") because `names` collects every name given so far.
ApplyChain::ApplyChain(const std::vector<ApplyStage>& stages)
{
    std::set<std::string> names;
    for (const ApplyStage& s : stages) {
        ChainStage stage;
        stage.request = s;
        stage.name = stageName(s.module, names);
        names.insert(stage.name);
        const std::string path = key(s.module);
        auto known = loaded_.find(path);
        if (known == loaded_.end())
            known = loaded_.emplace(path, loadEachModule(s.module)).first;
        stage.module = known->second;
        stage.processor = &stage.module->pick(PluginKind::Processor, s.identifier);
        const std::string what = s.module.string() + " (class \"" + stage.processor->identifier + "\")";
        // Audio pins keep the order of the description. Lane n of applyPatchText pairs
        // audioOuts[n] of one stage with audioIns[n] of the next. Only the first MIDI input is
        // kept.
        for (const PinDescription& pin : stage.processor->pins) {
            if (pin.type == PinType::Audio)
                (pin.direction == PinDirection::In ? stage.audioIns : stage.audioOuts).push_back(pin.name);
            else if (pin.type == PinType::Midi && pin.direction == PinDirection::In && stage.midiIn.empty())
                stage.midiIn = pin.name;
        }
        // applyPatchText indexes audioIns[0] and audioOuts[0] of every stage, so both lists must
        // hold at least one pin.
        if (stage.audioIns.empty())
            throw HostError(what + " has no audio input: apply feeds the files to audio inputs");
        if (stage.audioOuts.empty())
            throw HostError(what + " has no audio output: apply records audio outputs");
        if (!s.midiFile.empty() && stage.midiIn.empty())
            throw HostError(what + " has no MIDI input for --midi " + s.midiFile.string());
        // Each assignment is checked against the processor's pins: it must name an input, and its
        // value must lie in the described range. It is then stored as the TOML literal of its
        // type. Any HostError in these steps, the output-pin one included, is thrown again
        // prefixed with the module, its class and the assignment.
        for (const std::string& assignment : s.values) {
            try {
                const PinAssignment a = parsePinAssignment(*stage.processor, assignment);
                if (a.pin->direction != PinDirection::In)
                    throw HostError("pin \"" + a.pin->name + "\" is an output: --set gives inputs their values");
                if (const std::string outside = outsideDescribedRange(*a.pin, a.bytes); !outside.empty())
                    throw HostError(outside);
                const PinValue value = pinValueFromRaw(a.pin->type, a.bytes.data(), a.bytes.size());
                stage.values.emplace_back(a.pin->name, literal(value));
            } catch (const HostError& e) {
                throw HostError(what + ": --set " + assignment + ": " + e.what());
            }
        }
        stages_.push_back(std::move(stage));
    }
}

// Paths in the chain are answered from `loaded_`. Any other module file a patch names is loaded
// afresh on every call and is not cached.
ModuleSource ApplyChain::source() const
{
    return [this](const std::filesystem::path& file) {
        const auto known = loaded_.find(key(file));
        return known != loaded_.end() ? known->second : loadEachModule(file);
    };
}

std::string ApplyChain::text() const
{
    std::string text;
    // Only file names are shown, so "x/Gain.pmx" and "y/Gain.pmx" both read "Gain.pmx".
    for (const ChainStage& s : stages_)
        text += (text.empty() ? "" : " -> ") + s.request.module.filename().string();
    return text;
}

ApplyJob planApplyJob(const ApplyChain& chain, const ApplyRequest& request, const std::filesystem::path& input,
                      const std::string& inputText, const std::filesystem::path& outputFolder,
                      const std::string& outputName)
{
    ApplyJob job;
    job.input = input;
    job.inputText = inputText;
    // Reads only the header. The samples are read when the patch runs.
    job.info = io::probeAudioFile(input);
    job.outputFolder = outputFolder;
    job.outputName = outputName;
    job.rate = request.rate;
    job.blockSize = request.blockSize;
    // The conversion check runs only when the requested rate differs from the file's. An empty
    // refusal means the converter can take it.
    if (job.rate && *job.rate != job.info.sampleRate) {
        const std::string why = io::RateConverter::refusal(job.info.sampleRate, *job.rate, job.info.channels);
        if (!why.empty())
            throw HostError(input.string() + ": cannot be converted from " + std::to_string(job.info.sampleRate) +
                            " Hz to " + std::to_string(*job.rate) + " Hz: " + why);
    }
    const auto channels = static_cast<size_t>(job.info.channels);
    // Wide only when there is more than one channel and every stage has exactly that many audio
    // inputs and outputs. A stereo file through 2-in, 2-out stages runs as one chain; if any stage
    // is 1-in, 1-out, each channel gets a copy. A mono file is never wide, but it runs as one copy
    // either way.
    job.wide = channels > 1 && std::all_of(chain.stages().begin(), chain.stages().end(), [&](const ChainStage& s) {
                   return s.audioIns.size() == channels && s.audioOuts.size() == channels;
               });

    const std::optional<io::FileType> type = io::fileTypeForName(pathFromUtf8(outputName));
    const io::SampleFormat kept = formatOf(job.info);
    // An explicit --format wins. Otherwise the output's type, when its extension names one, gets
    // the format nearest the input's that it can hold. With no known type, the input's format is
    // kept.
    job.format = request.format ? *request.format : type ? io::nearestHeldFormat(*type, kept) : kept;
    if (const std::string problem = io::writeProblem(pathFromUtf8(outputName), job.format); !problem.empty())
        throw HostError((outputFolder / pathFromUtf8(outputName)).string() + ": " + problem);
    // Dither only where the samples lose bits: a lossy input counts as floats.
    const int32_t inputBits = job.info.bits == 0 ? 32 : job.info.bits;
    job.dither = request.dither && job.format != io::SampleFormat::Float32 && (!type || io::keepsSampleFormat(*type)) &&
                 io::sampleFormatBits(job.format) < inputBits;
    return job;
}

std::string applyPatchText(const ApplyChain& chain, const ApplyJob& job)
{
    const std::vector<ChainStage>& stages = chain.stages();
    const int32_t channels = job.info.channels;
    // Copies of the chain: one per channel, or one that takes them all.
    const int32_t copies = job.wide ? 1 : channels;
    // With several copies, each stage's instances get suffixes from 1: a stage "gain" on a stereo
    // file that is not wide becomes "gain_1" for channel 1 and "gain_2" for channel 2.
    const auto instance = [&](const ChainStage& s, int32_t copy) {
        return copies == 1 ? s.name : s.name + "_" + std::to_string(copy + 1);
    };
    // The pins a copy uses of a stage: all its channels, or the first.
    const size_t lanes = job.wide ? static_cast<size_t>(channels) : 1;

    std::ostringstream t;
    t << "# pmhost apply: " << printable(chain.text()) << " on " << printable(job.inputText) << " ("
      << channels << (channels == 1 ? " channel" : " channels");
    if (channels > 1)
        t << (job.wide ? ", all through one chain" : ", each through a chain of its own");
    t << ")\n";
    t << "connections = [";
    bool first = true;
    // Each copy links each pair of neighbouring stages, one connection per lane. A chain of one
    // stage writes "connections = []".
    for (int32_t copy = 0; copy < copies; ++copy)
        for (size_t i = 1; i < stages.size(); ++i)
            for (size_t lane = 0; lane < lanes; ++lane) {
                t << (first ? "\n  " : ",\n  ")
                  << quoted(instance(stages[i - 1], copy) + "." + stages[i - 1].audioOuts[lane] + " -> " +
                            instance(stages[i], copy) + "." + stages[i].audioIns[lane]);
                first = false;
            }
    t << (first ? "]\n" : "\n]\n");

    // The patch runs at the converted rate when one is asked for, else at the file's.
    t << "\n[settings]\nrate = " << (job.rate ? *job.rate : job.info.sampleRate) << "\nblock = " << job.blockSize << "\n";
    t << "\n[modules]\n";
    // One entry per stage, so a module file used twice is listed under both stage names.
    for (const ChainStage& s : stages)
        t << s.name << " = " << pathText(s.request.module) << "\n";

    for (int32_t copy = 0; copy < copies; ++copy)
        for (const ChainStage& s : stages) {
            t << "\n[[instance]]\nname = " << quoted(instance(s, copy)) << "\nmodule = " << quoted(s.name)
              << "\nkind = \"processor\"\n";
            if (!s.request.identifier.empty())
                t << "class = " << quoted(s.request.identifier) << "\n";
        }

    const bool converted = job.rate && *job.rate != job.info.sampleRate;
    for (int32_t copy = 0; copy < copies; ++copy)
        for (size_t lane = 0; lane < lanes; ++lane) {
            // Channels are 1-based in the patch. Wide, lane n reads channel n+1; otherwise copy n
            // reads channel n+1 through the first input.
            const int32_t channel = job.wide ? static_cast<int32_t>(lane) : copy;
            t << "\n[[input]]\nto = " << quoted(instance(stages.front(), copy) + "." + stages.front().audioIns[lane])
              << "\nfile = " << pathText(job.input) << "\nchannel = " << channel + 1 << "\n";
            if (converted)
                t << "resample = true\n";
        }
    // Every per-channel copy receives the same MIDI file.
    for (int32_t copy = 0; copy < copies; ++copy)
        for (const ChainStage& s : stages)
            if (!s.request.midiFile.empty())
                t << "\n[[input]]\nto = " << quoted(instance(s, copy) + "." + s.midiIn)
                  << "\nmidi_file = " << pathText(s.request.midiFile) << "\n";

    // Values are sent at time 0 to every copy, so all channels run with the same settings.
    for (int32_t copy = 0; copy < copies; ++copy)
        for (const ChainStage& s : stages)
            for (const auto& [pin, value] : s.values)
                t << "\n[[event]]\nat = 0\nto = " << quoted(instance(s, copy) + "." + pin) << "\nvalue = " << value << "\n";

    t << "\n[[record]]\nfrom = [";
    // Copy-then-lane order puts the output channels in input order in both shapes: lanes 0..n-1 of
    // one copy, or lane 0 of copies 0..n-1.
    for (int32_t copy = 0; copy < copies; ++copy)
        for (size_t lane = 0; lane < lanes; ++lane)
            t << (copy > 0 || lane > 0 ? ", " : "") << quoted(instance(stages.back(), copy) + "." + stages.back().audioOuts[lane]);
    t << "]\nfile = " << quoted(job.outputName) << "\nformat = " << quoted(io::sampleFormatName(job.format)) << "\n";
    // Written only for integer formats. Float32 output takes no dither line.
    if (!job.dither && job.format != io::SampleFormat::Float32)
        t << "dither = false\n";
    return t.str();
}

Patch applyPatch(const ApplyChain& chain, const ApplyJob& job)
{
    // The same text --print-patch shows. It is parsed through `chain.source()`, so no chain module
    // is loaded again.
    return parsePatch(applyPatchText(chain, job), pathFromUtf8(job.inputText), {}, {}, chain.source());
}

} // namespace pmhost
