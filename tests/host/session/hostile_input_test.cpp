// Hostile files and patches, end to end through `pmhost patch` (and `pmhost play` on the clock):
// each gives a named error or a run bounded by its data with a note in the summary, and nothing
// outside the output folder changes (a file planted beside it stays as it was).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "commands/patch_command.h"
#include "commands/play_command.h"
#include "core/host_error.h"
#include "io/wav_file.h"

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

long processId()
{
#if defined(_WIN32)
    return _getpid();
#else
    return getpid();
#endif
}

std::string repeated(const std::string& part, size_t times)
{
    std::string text;
    text.reserve(part.size() * times);
    for (size_t i = 0; i < times; ++i)
        text += part;
    return text;
}

// Every file under `folder` but those in `folder/out`, with its size and bytes' sum.
std::map<std::string, std::string> outside(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path().filename() == "out" && it.depth() == 0) {
            it.disable_recursion_pending();
            continue;
        }
        std::string state = it->is_symlink() ? "link to " + fs::read_symlink(it->path()).string() : "";
        if (it->is_regular_file() && !it->is_symlink()) {
            std::ifstream in(it->path(), std::ios::binary);
            state = std::string(std::istreambuf_iterator<char>(in), {});
        }
        files[it->path().string()] = state;
    }
    return files;
}

// A copy of the tenth of a second of tone (4800 frames at 48 kHz, FLAC) whose header claims
// `frames` frames: 0 is "unknown" to a reader.
void flacClaiming(const fs::path& file, uint64_t frames)
{
    std::ifstream in(fs::path("expected") / "tone1k.flac", std::ios::binary);
    std::string bytes(std::istreambuf_iterator<char>(in), {});
    ASSERT_EQ(bytes.substr(0, 4), "fLaC");
    // STREAMINFO's 36-bit sample count: the low nibble of byte 21 of the file, then bytes 22-25.
    bytes[21] = static_cast<char>((bytes[21] & 0xF0) | ((frames >> 32) & 0x0F));
    for (int i = 0; i < 4; ++i)
        bytes[22 + i] = static_cast<char>((frames >> (24 - 8 * i)) & 0xFF);
    std::ofstream(file, std::ios::binary) << bytes;
}

class HostileInput : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = fs::absolute("hostile_input_test") / testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "out");
        std::ofstream(dir_ / "victim.txt") << "victim";
    }
    void TearDown() override
    {
        if (!HasFailure())
            fs::remove_all(dir_);
    }

    // The patch: `top` (keys outside any table), its modules, then `body`.
    void writePatch(const std::string& top, const std::string& body)
    {
        const std::string gain = fs::absolute("examples/Gain.pmx").generic_string();
        const std::string thru = fs::absolute("test_modules/MidiThru.pmx").generic_string();
        std::ofstream(dir_ / "patch.toml", std::ios::binary)
            << top << "[modules]\ngain = '" << gain << "'\nthru = '" << thru << "'\n" << body;
    }

    // The summary of `pmhost patch` on the patch, or its error.
    std::string runPatch()
    {
        pmhost::PatchRequest request;
        request.file = dir_ / "patch.toml";
        request.outputFolder = dir_ / "out";
        std::ostringstream out, progress;
        try {
            pmhost::runPatch(request, out, progress);
        } catch (const pmhost::HostError& e) {
            return e.what();
        }
        return out.str();
    }

    fs::path dir_;
};

std::string instances(const std::string& module, std::initializer_list<const char*> names)
{
    std::string text;
    for (const char* name : names)
        text += "[[instance]]\nname = \"" + std::string(name) + "\"\nmodule = \"" + module + "\"\nkind = \"processor\"\n";
    return text;
}

using Text = std::pair<std::string, std::string>;

TEST_F(HostileInput, EachGivesANamedErrorOrABoundedRunAndTouchesNothingOutside)
{
    const std::string gain = instances("gain", {"g", "h"});
    const std::string record = "[[record]]\nfrom = \"g.audioOut\"\nfile = \"take.wav\"\n";
    const std::string tone = "[[input]]\nto = \"g.audioIn\"\nfile = \"tone.flac\"\n";
    struct Case {
        std::string name;
        // The patch's keys outside any table, and its text after [modules].
        std::function<std::pair<std::string, std::string>(const fs::path&)> make;
        std::string expected;
        std::string alsoExpected = "";
    };
    const std::vector<Case> cases = {
        // The parser's tree is walked by recursion: refused before it is parsed.
        {"deep key", [](const fs::path&) { return Text{std::string("x") + repeated(".a", 230000) + " = 1\n", ""}; },
         "patch.toml:1:128: this key or value lies more than 64 levels deep"},
        {"deep header", [](const fs::path&) { return Text{"", std::string("[a") + repeated(".a", 20000) + "]\n"}; },
         "patch.toml:4:129: this key or value lies more than 64 levels deep"},
        {"connection twice",
         [&](const fs::path&) {
             return Text{"connections = [\"g.audioOut -> h.audioIn\", \"g.audioOut -> h.audioIn\"]\n", gain};
         },
         "patch.toml:1:43: g.audioOut -> h.audioIn is connected twice, on line 1, column 16 and here"},
        {"instances past the limit",
         [](const fs::path&) {
             std::string text;
             for (int i = 0; i <= 4096; ++i)
                 text += "[[instance]]\nname = \"g" + std::to_string(i) + "\"\nmodule = \"gain\"\nkind = \"processor\"\n";
             return Text{"", text};
         },
         "more than 4096 instances, the most a patch may have"},
        {"output name without room for its temporary name",
         [&](const fs::path&) { return Text{"", gain + "[[record]]\nfrom = \"g.audioOut\"\nfile = \"" + std::string(219, 'a') + "\"\n"}; },
         "is longer than 218 bytes"},
        {"reserved name with a superscript digit",
         [&](const fs::path&) { return Text{"", gain + "[[record]]\nfrom = \"g.audioOut\"\nfile = \"COM\xC2\xB9.wav\"\n"}; },
         "is a device name on Windows"},
        {"C1 control in a name",
         [&](const fs::path&) { return Text{"", gain + "[[record]]\nfrom = \"g.audioOut\"\nfile = \"a\xC2\x9B" "b.wav\"\n"}; },
         "holds a control character"},
        // A streamed FLAC gives no length: read to the end of its data.
        {"FLAC of unknown length",
         [&](const fs::path& d) {
             flacClaiming(d / "tone.flac", 0);
             return Text{"", gain + tone + record};
         },
         "tone.flac: its header gives no length; read to the end of its data, 4800 samples (0.100 s)",
         ": 4800 samples (0.100 s) at 48000 Hz"},
        {"FLAC claiming a billion frames",
         [&](const fs::path& d) {
             flacClaiming(d / "tone.flac", 1000000000);
             return Text{"", gain + tone + record};
         },
         "tone.flac: its data ended at sample 4800 (0.100 s), before the 1000000000 samples",
         ": 4800 samples (0.100 s) at 48000 Hz"},
        // A ring of MIDI thru modules doubles its messages every block: each connection carries
        // at most its cap a block.
        {"MIDI feedback cycle",
         [](const fs::path&) {
             return Text{"connections = [\"a.midiOut -> b.midiIn\", \"a.midiOut -> c.midiIn\", "
                         "\"b.midiOut -> a.midiIn\", \"c.midiOut -> a.midiIn\"]\n",
                         "[settings]\nseconds = 0.02\nblock = 50\n" + instances("thru", {"a", "b", "c"}) +
                             "[[event]]\nat = 0\nto = \"a.midiIn\"\nmidi = \"90 3C 64\"\n"};
         },
         "a.midiOut -> b.midiIn: "},
        // Links planted at the names temporary files once had, and where nothing is written.
        {"links planted at the temporary names",
         [&](const fs::path& d) {
             for (int n = 0; n < 4; ++n)
                 for (const std::string name : {"take.wav", "events.jsonl"})
                     fs::create_symlink(d / "victim.txt",
                                        d / "out" / ("." + name + ".partial-" + std::to_string(processId()) + "-" +
                                                     std::to_string(n)));
             return Text{"", gain + "[[input]]\nto = \"g.audioIn\"\nsignal = \"sine:440:0.5\"\n" + record};
         },
         "wrote 2 files"},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_ / "out");
        fs::create_directories(dir_ / "out");
#if defined(_WIN32)
        if (c.name == "links planted at the temporary names")
            continue; // making a link needs a privilege there
#endif
        const auto [top, body] = c.make(dir_);
        writePatch(top, body);
        const auto before = outside(dir_);
        const std::string said = runPatch();
        EXPECT_THAT(said, HasSubstr(c.expected)) << c.name;
        EXPECT_THAT(said, HasSubstr(c.alsoExpected)) << c.name;
        EXPECT_EQ(outside(dir_), before) << c.name;
    }
}

} // namespace

namespace {

// Played live on the device-free clock, the same feedback cycle is bounded as offline: the
// summary names each connection that dropped messages, and the event log stops at its cap (made
// small here) with a note of what it left out.
TEST_F(HostileInput, AFeedbackCyclePlayedLiveIsBoundedAndTheLogCappedWithANote)
{
    writePatch("connections = [\"a.midiOut -> b.midiIn\", \"a.midiOut -> c.midiIn\", "
               "\"b.midiOut -> a.midiIn\", \"c.midiOut -> a.midiIn\"]\n",
               "[settings]\nblock = 64\n" + instances("thru", {"a", "b", "c"}) + instances("gain", {"g"}) +
                   "[[event]]\nat = 0\nto = \"a.midiIn\"\nmidi = \"90 3C 64\"\n"
                   "[[input]]\nto = \"g.audioIn\"\nsignal = \"sine:440:0.5\"\n"
                   "[[record]]\nfrom = \"g.audioOut\"\nfile = \"take.wav\"\n");
    pmhost::PlayRequest request;
    request.file = dir_ / "patch.toml";
    request.live.device = "none";
    request.live.windows = false;
    request.live.watch = false;
    request.live.seconds = 0.2;
    request.live.recordFolder = dir_ / "out";
    request.live.maxLogBytes = int64_t(64) << 10;
    const auto before = outside(dir_);
    std::ostringstream out;
    try {
        pmhost::runPlay(request, out);
    } catch (const pmhost::HostError& e) {
        // The log's queue overflowed too: the take is said to be incomplete, after the summary.
        out << e.what();
    }
    const std::string said = out.str();
    // The ring's way back into a is where its list fills first.
    EXPECT_THAT(said, HasSubstr(".midiOut -> a.midiIn: "));
    EXPECT_THAT(said, HasSubstr("messages dropped, past the 4096 a connection carries in one cycle or the receiver's list for it"));
    EXPECT_THAT(said, HasSubstr("events.jsonl stops at 64 KiB: "));
    EXPECT_THAT(said, HasSubstr("later events were left out"));
    // Whole cycles are written up to the cap: past it by at most what one drain holds.
    const auto size = static_cast<int64_t>(fs::file_size(dir_ / "out" / "events.jsonl"));
    EXPECT_GE(size, int64_t(64) << 10);
    EXPECT_LT(size, int64_t(8) << 20);
    EXPECT_EQ(outside(dir_), before);
}

} // namespace
