#pragma once
// Patches written by tests: TOML text with "{modules}" standing for the folder of the built
// modules (as a TOML literal string, so Windows paths need no escapes), saved under
// patches/<name>.toml in the build folder the tests run in.

#include <filesystem>
#include <fstream>
#include <string>

namespace pmtest {

inline std::filesystem::path patchFolder()
{
    const std::filesystem::path dir = std::filesystem::absolute("patches");
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::string withModules(std::string text)
{
    const std::string modules = std::filesystem::absolute("modules").string();
    for (size_t at = text.find("{modules}"); at != std::string::npos; at = text.find("{modules}", at))
        text.replace(at, 9, modules);
    return text;
}

inline std::filesystem::path writePatch(const std::string& name, const std::string& text)
{
    const std::filesystem::path file = patchFolder() / (name + ".toml");
    std::ofstream(file, std::ios::binary) << withModules(text);
    return file;
}

} // namespace pmtest
