// Fuzz target: any bytes as a patch file. The reader loads the modules it names from the
// folder of the built modules and checks everything against their descriptions; it must either
// return a patch or throw PatchError naming the file.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "patch/patch_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::filesystem::path modules = std::filesystem::path(PM_SIEVELET_MODULE).parent_path();
    try {
        const pmhost::Patch patch =
            pmhost::parsePatch(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.toml", modules);
        (void)patch;
    } catch (const pmhost::PatchError& e) {
        if (std::strncmp(e.what(), "fuzz.toml", 9) != 0)
            std::abort();
    }
    return 0;
}
