#pragma once
// pmhost play as the live tests run it: in a folder of the test's own, with the patch's modules
// copied beside the patch, its output read back as it goes.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

namespace pmtest {

using namespace std::chrono_literals;

inline const std::filesystem::path kPmhost = "host/pmhost";

inline std::filesystem::path freshFolder(const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path("live_play") / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// pmhost play with `args`; the log of what it printed lies in `folder`.
inline ChildProcess play(const std::filesystem::path& folder, std::vector<std::string> args,
                          const std::string& display = "")
{
    args.insert(args.begin(), {kPmhost.string(), "play"});
    return ChildProcess(args, folder / "pmhost.log", {"DISPLAY=" + display});
}

// Waits until pmhost says it plays.
inline bool playing(ChildProcess& p)
{
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;) {
        if (p.output().find("stops.\n") != std::string::npos)
            return true;
        if (!p.running())
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

inline std::filesystem::path writePatch(const std::filesystem::path& folder, const std::string& name, const std::string& text)
{
    const std::filesystem::path file = folder / name;
    std::ofstream(file) << text;
    // The modules are found relative to the patch.
    for (const char* module : {"modules/Orbelle", "modules/Sievelet", "test_modules/LiveHostile"})
        for (const char* extension : {".pmx", ".xml"}) {
            const std::filesystem::path from = std::string(module) + extension;
            std::filesystem::copy_file(from, folder / from.filename(), std::filesystem::copy_options::skip_existing);
        }
    return file;
}

inline std::string fileText(const std::filesystem::path& file)
{
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The samples pmhost says it played.
inline int64_t playedSamples(const std::string& output)
{
    const size_t at = output.find("played ");
    return at == std::string::npos ? -1 : std::stoll(output.substr(at + 7));
}

} // namespace pmtest
