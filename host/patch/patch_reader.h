#pragma once
// Reads a patch from TOML (format: docs/patches.md) and resolves it against the modules' pin
// descriptions: loads each module with its description, checks every name, direction, data
// type and value, adds the links the descriptions give between a panel and its processor, and
// reads the audio and MIDI files the patch feeds in.
//
// Any thread; loading the modules runs their static initialisers on it.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/host_error.h"
#include "patch/patch.h"

namespace pmhost {

// A patch that cannot be used: what() reads "file:line:column: cause" ("file: cause" when the
// fault has no place, such as a file that cannot be read).
class PatchError : public HostError {
public:
    PatchError(const std::filesystem::path& file, SourcePlace place, const std::string& cause);
    const std::filesystem::path& file() const { return file_; }
    SourcePlace place() const { return place_; }
    const std::string& cause() const { return cause_; }

private:
    std::filesystem::path file_;
    SourcePlace place_;
    std::string cause_;
};

// Reads and resolves the patch file. Files it names (modules, audio, MIDI) are relative to the
// patch file's folder; module files to `modulesFolder` instead when one is given. Throws
// PatchError for every fault in the patch, with its place.
Patch readPatchFile(const std::filesystem::path& file, const std::filesystem::path& modulesFolder = {});

// Where a reader gets each module file a patch names (the path as the patch resolves it), with
// its description. Throws what loading throws; the reader reports it at the module's place.
using ModuleSource = std::function<std::shared_ptr<const DescribedModule>(const std::filesystem::path& file)>;

// The default source: loads the file and parses its description, anew for every patch.
std::shared_ptr<const DescribedModule> loadEachModule(const std::filesystem::path& file);

// The same for text in memory; `file` names it in reports and `folder` is where the files it
// names are looked for (modules in `modulesFolder` when one is given). `modules` replaces
// loadEachModule, for a caller that reads many patches against modules it loaded once.
Patch parsePatch(std::string_view text, const std::filesystem::path& file, const std::filesystem::path& folder,
                 const std::filesystem::path& modulesFolder = {}, const ModuleSource& modules = {});

} // namespace pmhost
