// pmhost apply stopped by a signal (POSIX builds): the file finished before the signal stays,
// the one in progress leaves nothing, the program says so and ends by the signal; a later run
// removes temporary files of its naming that no running process owns, and only those.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "child_process.h"
#include "commands/apply_command.h"
#include "commands/apply_request.h"
#include "io/wav_file.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

class ApplySignals : public testing::Test {
protected:
    void SetUp() override
    {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::absolute("apply_signal_test") / test->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "out");
    }
    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(dir_);
    }

    fs::path write(const std::string& name, int32_t rate, int64_t frames)
    {
        pmhost::io::WavWriter writer(dir_ / name, rate, 1, pmhost::io::SampleFormat::Pcm16);
        std::vector<float> block(4096, 0.25f);
        for (int64_t done = 0; done < frames; done += 4096)
            writer.write(block.data(), std::min<int64_t>(4096, frames - done));
        writer.close();
        return dir_ / name;
    }

    std::vector<std::string> names(const fs::path& folder) const
    {
        std::vector<std::string> found;
        for (const auto& e : fs::directory_iterator(folder))
            found.push_back(e.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path dir_;
};

TEST_F(ApplySignals, SigintMidRunLeavesNoTemporaryFile)
{
    const fs::path first = write("first.wav", 8000, 800);
    // Long enough, in blocks of one sample, to be running when the signal comes.
    const fs::path second = write("second.wav", 8000, 8000 * 900);
    pmtest::ChildProcess pmhost({"host/pmhost", "apply", "examples/Gain.pmx", first.string(), second.string(), "-o",
                                 (dir_ / "out").string() + "/", "-j", "1", "--block", "1"},
                                dir_ / "log.txt");
    // The second file's output is being written.
    bool writing = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!writing && pmhost.running() && std::chrono::steady_clock::now() < end) {
        for (const std::string& name : names(dir_ / "out"))
            writing = writing || name.rfind(".second.wav.partial-", 0) == 0;
        if (!writing)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(writing) << "the run ended, or never wrote, before it could be stopped: " << pmhost.output();
    pmhost.signal(SIGINT);
    EXPECT_EQ(pmhost.wait(std::chrono::seconds(30)), -SIGINT) << pmhost.output();
    EXPECT_EQ(names(dir_ / "out"), std::vector<std::string>{"first.wav"});
    EXPECT_THAT(pmhost.output(), HasSubstr("interrupted by SIGINT: 1 file written stays; 1 file in progress left nothing"));
}

TEST_F(ApplySignals, ALaterRunRemovesTemporariesNoRunningProcessOwns)
{
    pmtest::ChildProcess gone({"true"});
    const pid_t deadPid = gone.pid();
    ASSERT_EQ(gone.wait(std::chrono::seconds(10)), 0);
    const std::vector<std::string> planted{
        ".take.wav.partial-" + std::to_string(deadPid) + "-3",          // stale: removed
        ".take.wav.partial-" + std::to_string(getpid()) + "-1",         // a running process's: kept
        "take.wav.partial-" + std::to_string(deadPid) + "-3",           // not hidden: not ours
        ".take.wav.partial-" + std::to_string(deadPid) + "-x.y",        // another naming
    };
    for (const std::string& name : planted)
        std::ofstream(dir_ / "out" / name) << "x";
    const fs::path input = write("in.wav", 8000, 100);
    std::ostringstream out, err, data;
    std::istringstream in;
    ASSERT_EQ(pmhost::runApply(pmhost::parseApplyArguments(
                                   {"examples/Gain.pmx", input.string(), "-o", (dir_ / "out").string() + "/"}),
                               false, out, err, in, data),
              0)
        << err.str();
    EXPECT_THAT(out.str(), HasSubstr("removed " + (dir_ / "out" / planted[0]).string() + ", left by a run"));
    std::vector<std::string> kept{planted[1], planted[2], planted[3], "in.wav"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(names(dir_ / "out"), kept);
}

} // namespace
