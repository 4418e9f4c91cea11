/*
 * Reads the words after `apply` in one pass from left to right into an ApplyRequest. A name ending
 * in .pmx opens a new stage, and --class, --set and --midi attach to the latest stage. Other plain
 * words become inputs; global options fill the request's fields. After the pass it demands a
 * module, an input and an output, unless help was asked for; the output is also optional with
 * --print-patch. applyHelp gives the usage text, with the writable extensions filled in when it is
 * called.
 */
#include "commands/apply_request.h"

#include <algorithm>
#include <cctype>

#include "core/host_error.h"
#include "core/text.h"
#include "io/audio_file_type.h"

namespace pmhost {

namespace {

bool isModuleName(const std::string& word)
{
    // The extension is compared without regard to case: "Gain.PMX" counts, "gain.pmx.bak" does
    // not. A bare ".pmx" counts as a stem with no extension, so it is not a module.
    std::string extension = pathFromUtf8(word).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".pmx";
}

int64_t wholeNumber(const std::string& option, const std::string& text, int64_t low, int64_t high)
{
    // stoll allows a sign and leading spaces, but `used` must cover the whole text, so "12x" is
    // refused. Out-of-range or non-numeric text throws, and the catch leaves `used` at 0.
    size_t used = 0;
    int64_t value = 0;
    try {
        value = std::stoll(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // The empty check is needed because "" leaves `used` at 0, equal to its size. "--jobs 0" fails
    // the low bound of 1.
    if (used != text.size() || text.empty() || value < low || value > high)
        throw HostError("apply: " + option + " \"" + text + "\": expected a whole number from " + std::to_string(low) +
                        " to " + std::to_string(high));
    return value;
}

} // namespace

ApplyRequest parseApplyArguments(const std::vector<std::string>& words)
{
    ApplyRequest request;
    bool optionsEnded = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Takes the next word as this option's value and advances `i`, so the loop does not read
        // it again. At the last word it throws.
        const auto value = [&](const char* what) -> const std::string& {
            if (i + 1 >= words.size())
                throw HostError("apply: " + word + " needs " + what);
            return words[++i];
        };
        // Stage options before any .pmx are refused, not dropped.
        const auto stage = [&]() -> ApplyStage& {
            if (request.chain.empty())
                throw HostError("apply: " + word + " belongs to a module: name the module (.pmx) before it");
            return request.chain.back();
        };
        // A word is positional after "--", when it is "-" (standard input), when it is empty, or
        // when it does not start with '-'. After "--" even .pmx names become inputs. Modules and
        // inputs may interleave: "a.pmx x.wav b.pmx y.wav" chains a and b over x and y.
        if (optionsEnded || word == "-" || word.empty() || word[0] != '-') {
            if (!optionsEnded && isModuleName(word))
                request.chain.push_back({pathFromUtf8(word), {}, {}, {}});
            else if (request.chain.empty())
                throw HostError("apply: \"" + word + "\" comes before any module: the chain (.pmx files) comes first");
            else
                request.inputs.push_back(pathFromUtf8(word));
        } else if (word == "--") {
            optionsEnded = true;
        } else if (word == "--help" || word == "-h") {
            request.help = true;
        } else if (word == "--set" || word == "-s") {
            const std::string& assignment = value("PIN=VALUE");
            // Only the '=' is checked here. ApplyChain checks the pin and its value against the
            // module's description.
            if (assignment.find('=') == std::string::npos)
                throw HostError("apply: --set \"" + assignment + "\": expected PIN=VALUE");
            stage().values.push_back(assignment);
        } else if (word == "--class") {
            stage().identifier = value("a class identifier");
        } else if (word == "--midi") {
            stage().midiFile = pathFromUtf8(value("a MIDI file"));
        } else if (word == "--output" || word == "-o") {
            request.output = pathFromUtf8(value("an output file or folder"));
        } else if (word == "--jobs" || word == "-j") {
            // 0, one file per core, is reachable only as the default.
            request.jobs = static_cast<unsigned>(wholeNumber(word, value("a number of files at once"), 1, 1024));
        } else if (word == "--format") {
            const std::string& text = value("a sample format");
            io::SampleFormat format{};
            if (!io::parseSampleFormat(text, format))
                throw HostError("apply: --format \"" + text + "\": expected pcm16, pcm24 or float32");
            request.format = format;
        } else if (word == "--no-dither") {
            request.dither = false;
        } else if (word == "--rate") {
            request.rate = static_cast<int32_t>(wholeNumber(word, value("a sample rate"), 1000, 768000));
        } else if (word == "--block") {
            request.blockSize = static_cast<int32_t>(wholeNumber(word, value("a block size"), 1, 65536));
        } else if (word == "--print-patch") {
            request.printPatch = true;
        } else {
            throw HostError("apply: unknown option \"" + word + "\" (pmhost apply --help lists them)");
        }
    }
    // --help skips the checks below, but an error met earlier in the pass still throws first.
    if (request.help)
        return request;
    if (request.chain.empty())
        throw HostError("apply: no module: name one or more modules (.pmx), then the input files");
    if (request.inputs.empty())
        throw HostError("apply: no input file: name the audio files after the modules");
    // Without -o, only --print-patch is accepted, since it writes no audio.
    if (request.output.empty() && !request.printPatch)
        throw HostError("apply: no output: -o FILE for one input, -o FOLDER/ for several");
    return request;
}

std::string applyHelp()
{
    // The list of extensions comes from io::writableExtensions at each call, so it follows the
    // types the writer supports.
    return "Apply a chain of modules to audio files, with no patch file\n"
           "Usage: pmhost apply MODULE.pmx [--set PIN=VALUE]... [MODULE.pmx ...]... INPUT... -o OUTPUT [OPTIONS]\n"
           "\n"
           "Each name ending in .pmx adds a module (its processor) to the chain; the options that follow it\n"
           "until the next module are that module's:\n"
           "  --set, -s PIN=VALUE   set a value input before the first sample (gain=0.5, bypass=true)\n"
           "  --class ID            the processor class (default: the first the description lists)\n"
           "  --midi FILE           a Standard MIDI File into the module's first MIDI input\n"
           "Every other name is an input audio file (anything libsndfile reads); - reads a WAV file from\n"
           "standard input. The run follows each input: its rate, its length, its sample format, and\n"
           "its channels: a file of as many channels as every module has audio inputs and outputs goes\n"
           "through one chain; any other file sends each channel through a chain of its own, through the\n"
           "first audio input and output of each module.\n"
           "\n"
           "Options:\n"
           "  -o, --output OUTPUT   a file for one input; a folder (named with a trailing /, or one that\n"
           "                        exists) for any number, each output named as its input; - writes a\n"
           "                        WAV file to standard output. The extension chooses the type: " +
           io::writableExtensions() +
           "\n"
           "  -j, --jobs N          files run at once, in one process (default: one per core)\n"
           "  --format F            pcm16, pcm24 or float32 (default: the input's; FLAC keeps pcm24 for float)\n"
           "  --no-dither           round instead of dithering when the format gets shorter (dither is\n"
           "                        added only then: 24-bit in, 24-bit out stays exact)\n"
           "  --rate HZ             convert each input to this rate as it is read (default: the input's)\n"
           "  --block N             block size in samples (default 1024)\n"
           "  --print-patch         print the patch the first input runs as (TOML, docs/patches.md), and exit\n"
           "\n"
           "A file that fails is named with its cause and the others go on; the exit status is then 1.\n"
           "Ctrl-C (SIGINT, SIGTERM, SIGHUP) stops the batch: finished files stay, unfinished ones leave\n"
           "nothing. See docs/apply.md.\n"
           "Example: pmhost apply Gain.pmx --set gain=0.5 a.wav b.flac -o quieter/\n";
}

} // namespace pmhost
