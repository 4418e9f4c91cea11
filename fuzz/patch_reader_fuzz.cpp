// Fuzz target: any bytes as a patch file, read against the folder of the built modules and
// checked against their descriptions; the reader must either return a patch or throw
// PatchError naming the file.
//
// Each module file is loaded (and its description parsed) once for the whole run and handed to
// every later patch that names it: loading anew would cost most of the time of an input, and
// unloading a module between inputs would take its coverage counters away from the fuzzer.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>

#include "patch/patch_reader.h"

namespace {

std::shared_ptr<const pmhost::DescribedModule> loadOnce(const std::filesystem::path& file)
{
    static std::map<std::filesystem::path, std::shared_ptr<const pmhost::DescribedModule>> loaded;
    if (const auto found = loaded.find(file); found != loaded.end())
        return found->second;
    // A file that fails to load is not kept, so mutated names do not pile up.
    return loaded[file] = pmhost::loadEachModule(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::filesystem::path modules = std::filesystem::path(PM_SIEVELET_MODULE).parent_path();
    try {
        const pmhost::Patch patch = pmhost::parsePatch(std::string_view(reinterpret_cast<const char*>(data), size),
                                                       "fuzz.toml", modules, {}, loadOnce);
        (void)patch;
    } catch (const pmhost::PatchError& e) {
        if (std::strncmp(e.what(), "fuzz.toml", 9) != 0)
            std::abort();
    }
    return 0;
}
