// A ten-minute file through a patch without `seconds`, run by pmhost as a child process: the
// run takes the file's whole length, and the process's peak memory stays that of a one-second
// run (the file is 38 MB of samples; holding it, or the recording, would show at once).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "io/wav_file.h"
#include "peak_memory.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define PM_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PM_SANITIZED 1
#endif
#endif

constexpr int32_t kRate = 16000;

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

    const long shortRun = pmtest::peakMemoryKiB({PMHOST_PROGRAM, "patch", (dir / "short.toml").string(), "--out",
                                        (dir / "short_out").string()},
                                       dir / "short.log");
    const long longRun = pmtest::peakMemoryKiB({PMHOST_PROGRAM, "patch", (dir / "long.toml").string(), "--out",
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
