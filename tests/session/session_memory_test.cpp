// A ten-minute file through a patch without `seconds`, run by pmhost as a child process: the
// run takes the file's whole length, and the process's peak memory stays that of a one-second
// run (the file is 38 MB of samples; holding it, or the recording, would show at once).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "io/wav_file.h"

extern char** environ;

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define PM_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PM_SANITIZED 1
#endif
#endif

constexpr int32_t kRate = 16000;

// Runs pmhost with `args`; returns its peak resident memory in KiB, -1 when it failed.
long peakMemoryOf(const std::vector<std::string>& args, const std::filesystem::path& log)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

void writeTone(const std::filesystem::path& file, int64_t frames)
{
    pmhost::io::WavWriter writer(file, kRate, 1);
    std::vector<float> block(16000);
    for (int64_t at = 0; at < frames; at += static_cast<int64_t>(block.size())) {
        for (size_t i = 0; i < block.size(); ++i)
            block[i] = 0.5f * static_cast<float>((at + static_cast<int64_t>(i)) % 100) / 100.0f;
        writer.write(block.data(), std::min<int64_t>(frames - at, static_cast<int64_t>(block.size())));
    }
    writer.close();
}

TEST(SessionMemory, ATenMinuteRunTakesNoMoreMemoryThanAOneSecondRun)
{
#ifdef PM_SANITIZED
    GTEST_SKIP() << "the sanitizers' own memory hides the run's";
#endif
    const std::filesystem::path dir = std::filesystem::absolute("session_memory_test");
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    writeTone(dir / "short.wav", kRate);
    writeTone(dir / "long.wav", int64_t(600) * kRate);
    const std::string gain = std::filesystem::absolute("examples/Gain.pmx").generic_string();
    for (const char* name : {"short", "long"})
        std::ofstream(dir / (std::string(name) + ".toml"))
            << "[settings]\nrate = " << kRate << "\nblock = 256\n[modules]\ngain = '" << gain
            << "'\n[[instance]]\nname = \"g\"\nmodule = \"gain\"\nkind = \"processor\"\n"
            << "[[input]]\nto = \"g.audioIn\"\nfile = \"" << name << ".wav\"\n"
            << "[[record]]\nfrom = \"g.audioOut\"\nfile = \"out.wav\"\n";

    const long shortRun = peakMemoryOf({PMHOST_PROGRAM, "patch", (dir / "short.toml").string(), "--out",
                                        (dir / "short_out").string()},
                                       dir / "short.log");
    const long longRun = peakMemoryOf({PMHOST_PROGRAM, "patch", (dir / "long.toml").string(), "--out",
                                       (dir / "long_out").string()},
                                      dir / "long.log");
    ASSERT_GT(shortRun, 0) << "see " << (dir / "short.log");
    ASSERT_GT(longRun, 0) << "see " << (dir / "long.log");
    EXPECT_EQ(std::filesystem::file_size(dir / "long_out" / "out.wav"), std::filesystem::file_size(dir / "long.wav"));
    // The whole file as floats would be 37 500 KiB; the buffers are a few hundred.
    EXPECT_LT(longRun - shortRun, 4096) << "KiB: " << shortRun << " for one second, " << longRun << " for ten minutes";
    std::filesystem::remove_all(dir);
}

} // namespace
