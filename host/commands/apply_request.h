#pragma once
// `pmhost apply`: a chain of modules applied to audio files with no patch file. What the
// command line asks for, and how it is read.
//
//   pmhost apply MODULE.pmx [--class ID] [--set PIN=VALUE]... [--midi FILE]
//                [MODULE.pmx [--set ...]...]... INPUT... -o OUTPUT [options]
//
// A name ending in .pmx starts the next module of the chain; --class, --set and --midi belong
// to the module before them. Every other name is an input file ("-": standard input).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "io/wav_file.h"

namespace pmhost {

struct ApplyStage {
    std::filesystem::path module;
    std::string identifier;           // the processor class; empty: the first described
    std::vector<std::string> values;  // "PIN=VALUE", set before the first sample
    std::filesystem::path midiFile;   // fed to the module's first MIDI input; empty: none
};

struct ApplyRequest {
    std::vector<ApplyStage> chain;
    std::vector<std::filesystem::path> inputs;  // "-" is standard input
    std::filesystem::path output;               // a file, a folder, or "-" (standard output)
    unsigned jobs = 0;                           // files at once; 0: one per core
    std::optional<io::SampleFormat> format;     // none: the input's
    bool dither = true;      // when the sample format gets shorter
    std::optional<int32_t> rate;  // convert to this rate; none: the input's
    int32_t blockSize = 1024;
    bool printPatch = false;
    bool help = false;
};

// Reads the words after "apply". HostError with the word at fault and what was expected.
ApplyRequest parseApplyArguments(const std::vector<std::string>& words);

// What `pmhost apply --help` prints.
std::string applyHelp();

} // namespace pmhost
