#pragma once
// What `pmhost apply` runs for one input file: a patch, written as TOML (docs/patches.md) so
// that --print-patch shows exactly what runs, and read back as any patch is.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands/apply_request.h"
#include "description/described_module.h"
#include "io/audio_file_reader.h"
#include "io/wav_file.h"
#include "patch/patch.h"
#include "patch/patch_reader.h"

namespace pmhost {

// One module of the chain, loaded once for every file.
struct ChainStage {
    ApplyStage request;
    std::string name;  // the patch's name for the module and its instances
    std::shared_ptr<const DescribedModule> module;
    const PluginDescription* processor = nullptr;
    std::vector<std::string> audioIns;
    std::vector<std::string> audioOuts;
    std::string midiIn;  // the first MIDI input, when --midi feeds one
    std::vector<std::pair<std::string, std::string>> values;  // pin name, TOML literal
};

class ApplyChain {
public:
    // Loads every module with its description, picks its processor and checks the --set
    // values against its pins. HostError naming the module, the class or the pin.
    explicit ApplyChain(const std::vector<ApplyStage>& stages);

    const std::vector<ChainStage>& stages() const { return stages_; }
    // The modules, loaded once, for the patch reader.
    ModuleSource source() const;
    // "Gain.pmx -> Delay.pmx"
    std::string text() const;

private:
    std::vector<ChainStage> stages_;
    std::map<std::string, std::shared_ptr<const DescribedModule>> loaded_;
};

// How one input is run.
struct ApplyJob {
    std::filesystem::path input;       // as opened
    std::string inputText;             // as given, for the patch and reports
    io::AudioFileInfo info;
    std::filesystem::path outputFolder;
    std::string outputName;
    io::SampleFormat format = io::SampleFormat::Float32;
    bool dither = false;
    std::optional<int32_t> rate;
    int32_t blockSize = 1024;
    bool wide = false;  // the file's channels through one chain (else a chain per channel)
};

// The job for `input` (its header read): the output's format and dither decided as `request`
// and the input say, the chain's shape by the file's channels. HostError when the chain cannot
// take the file, or the output cannot be written in that format.
ApplyJob planApplyJob(const ApplyChain& chain, const ApplyRequest& request, const std::filesystem::path& input,
                      const std::string& inputText, const std::filesystem::path& outputFolder,
                      const std::string& outputName);

// The patch text of a job.
std::string applyPatchText(const ApplyChain& chain, const ApplyJob& job);

// The text read as a patch against the chain's loaded modules.
Patch applyPatch(const ApplyChain& chain, const ApplyJob& job);

} // namespace pmhost
