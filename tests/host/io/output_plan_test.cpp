// Output names, the output plan and text for the terminal: the same tables on every platform
// (the Windows build runs them under Wine), so that a patch means the same files everywhere.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include "core/host_error.h"
#include "core/replacing_file.h"
#include "core/temporary_file.h"
#include "core/text.h"
#include "io/output_plan.h"

using pmhost::io::OutputPlan;
using pmhost::io::outputNameProblem;
using testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Names that pass include ones that only start like a device name, such as com10, lpt and console,
// and dots that do not make the whole name . or ..; an empty string from outputNameProblem means
// the name is taken.
TEST(OutputNames, PlainNamesPassAndEveryOtherFormIsRefusedWithItsReason)
{
    for (const char* name : {"a.wav", "take..1.wav", "..hidden", "Mix (final) 2.wav", "été.wav",
                             "com10.wav", "lpt.wav", "...a", "console.wav",
                             "com\xC2\xB9x.wav", "\xC2\xA0.wav"})
        EXPECT_EQ(outputNameProblem(name), "") << name;
    // Each refused name is checked for only part of its reason, and names with control bytes are
    // shown through printable so the failure message stays readable. Device names match regardless
    // of case, and also with an extension or with a space before one.
    for (const auto& [name, reason] : std::vector<std::pair<std::string, const char*>>{
             {"", "is empty"},
             {"/elsewhere/x.wav", "names a folder or a path"},
             {"\\x.wav", "names a folder or a path"},
             {"\\\\server\\share\\x.wav", "names a folder or a path"},
             {"takes/a.wav", "names a folder or a path"},
             {"../a.wav", "names a folder or a path"},
             {"C:x.wav", "holds ':'"},
             {"C:\\x.wav", "holds ':'"},
             {"a.wav:stream", "holds ':'"},
             {".", "is not a file name"},
             {"..", "is not a file name"},
             {"CON", "device name"},
             {"con.wav", "device name"},
             {"NUL .txt", "device name"},
             {"Com1", "device name"},
             {"LPT9.png", "device name"},
             {"CONOUT$", "device name"},
             {std::string("a\0b.wav", 7), "control character"},
             {"\x1b[31mred.wav", "control character"},
             {"tab\t.wav", "control character"},
             {"\xC2\x9B" "31mred.wav", "control character"},
             {"a\xC2\x85" "b.wav", "control character"},
             {"COM0", "device name"},
             {"lpt0.wav", "device name"},
             {"COM\xC2\xB9", "device name"},
             {"lpt\xC2\xB2.wav", "device name"},
             {"Com\xC2\xB3 .txt", "device name"},
             {"x.wav.", "ends with a dot or a space"},
             {"x.wav ", "ends with a dot or a space"},
             {"what?.wav", "'?'"},
             {"a<b.wav", "'<'"},
             {"a|b.wav", "'|'"},
             {"a*.wav", "'*'"},
             {"a\"b.wav", "'\"'"},
             // The temporary name the file is written under needs room too.
             {std::string(219, 'a'), "longer than 218 bytes"},
             {std::string(255, 'a'), "longer than 218 bytes"},
         })
        EXPECT_THAT(outputNameProblem(name), HasSubstr(reason)) << pmhost::printable(name);
    // 218 bytes passes while 219 is refused above, which makes the limit inclusive.
    EXPECT_EQ(outputNameProblem(std::string(218, 'a')), "");
}

// Each test gets a folder in the system temporary directory named after the test, cleared first in
// case an earlier run left it behind, holding an out folder and an existing in.wav; TearDown
// removes it all.
class OutputPlanTest : public testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() /
                  ("pm_output_plan_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_ / "out");
        std::ofstream(folder_ / "in.wav") << "input";
    }
    void TearDown() override { fs::remove_all(folder_); }

    // Returns the message of the HostError thrown by plan.check(), or an empty string when the
    // plan passes; other exception types are not caught.
    std::string clash(const OutputPlan& plan)
    {
        try {
            plan.check();
        } catch (const pmhost::HostError& e) {
            return e.what();
        }
        return "";
    }

    fs::path folder_;
};

// Outputs are compared by the paths they resolve to: out/../in.wav and ./in.wav are the input,
// out/./a.wav repeats out/a.wav, and names differing only in case clash on every platform this
// runs on. A path that is an existing folder is refused too.
TEST_F(OutputPlanTest, AnOutputThatIsAnInputOrAnotherOutputIsRefusedNamingBoth)
{
    struct Case {
        fs::path input;
        std::vector<fs::path> outputs;
        const char* expected;  // empty: no clash
    };
    const fs::path f = folder_;
    for (const Case& c : std::vector<Case>{
             {f / "in.wav", {f / "out" / "a.wav", f / "out" / "b.wav"}, ""},
             {f / "in.wav", {f / "in.wav"}, "output 0 would overwrite the input"},
             {f / "in.wav", {f / "out" / ".." / "in.wav"}, "output 0 would overwrite the input"},
             {f / "in.wav", {f / "." / "in.wav"}, "output 0 would overwrite the input"},
             {f / "in.wav", {f / "out" / "a.wav", f / "out" / "." / "a.wav"}, "written twice, as output 0 and as output 1"},
             {f / "in.wav", {f / "out" / "A.wav", f / "out" / "a.wav"}, "differ only in case"},
             {f / "in.wav", {f / "out"}, "exists as a folder"},
         }) {
        OutputPlan plan;
        plan.addInput(c.input, "the input");
        for (size_t i = 0; i < c.outputs.size(); ++i)
            plan.addOutput(c.outputs[i], "output " + std::to_string(i));
        const std::string error = clash(plan);
        // An empty expected text marks the case with no clash; every refusal must also say that
        // nothing was written.
        if (*c.expected == '\0') {
            EXPECT_EQ(error, "") << c.outputs.back();
        } else {
            EXPECT_THAT(error, HasSubstr(c.expected)) << c.outputs.back();
            EXPECT_THAT(error, HasSubstr("nothing was written"));
        }
    }
}

// The file's text, the file closed again (Windows replaces no file that is open).
std::string contents(const fs::path& file)
{
    // The stream is local, so it is closed when the function returns, before the caller replaces
    // the file.
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A ReplacingFile destroyed without being finished leaves the old contents and removes its
// temporary, so the folder holds only the target; writeFileWhole then replaces it whole, again
// with nothing left beside it.
TEST_F(OutputPlanTest, AReplacingFileLeavesTheTargetWholeOrUntouched)
{
    const fs::path target = folder_ / "out" / "report.json";
    std::ofstream(target) << "old";
    {
        pmhost::ReplacingFile abandoned(target);
        std::ofstream(abandoned.temporary()) << "half";
    }
    EXPECT_EQ(contents(target), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "out"), fs::directory_iterator()), 1);

    pmhost::writeFileWhole(target, "new", "the report");
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "out"), fs::directory_iterator()), 1);
}

// The temporary names carry this process's id, so the test builds the expected prefix from it.
long processId()
{
#if defined(_WIN32)
    return _getpid();
#else
    return getpid();
#endif
}

// Every name a temporary file could be given is a link planted beforehand, to a file outside
// the output folder, and the target is one too: nothing is written through any of them.
TEST_F(OutputPlanTest, TemporaryFilesAreNeverWrittenThroughAPlantedLink)
{
    const fs::path out = folder_ / "out";
    const fs::path victim = folder_ / "victim.txt";
    std::ofstream(victim) << "victim";
    const fs::path target = out / "report.json";
    {
        // Two ReplacingFiles for one target in one process must get different temporaries. Each
        // name is the prefix plus 16 more characters and is not a symlink, and its length beyond
        // the target's name must fit in kTemporaryNameRoom, the room the 218-byte limit on output
        // names leaves.
        pmhost::ReplacingFile first(target);
        pmhost::ReplacingFile second(target);
        const std::string name = first.temporary().filename().string();
        const std::string prefix = ".report.json.partial-" + std::to_string(processId()) + "-";
        ASSERT_EQ(name.substr(0, prefix.size()), prefix);
        EXPECT_EQ(name.size(), prefix.size() + 16);
        EXPECT_NE(first.temporary(), second.temporary());
        EXPECT_FALSE(fs::is_symlink(first.temporary()));
        EXPECT_LE(name.size() - std::string("report.json").size(), pmhost::kTemporaryNameRoom);
    }
#if !defined(_WIN32)
    // The names the earlier scheme gave (a counter) and the target itself, planted.
    for (int n = 0; n < 8; ++n)
        fs::create_symlink(victim, out / (".report.json.partial-" + std::to_string(processId()) + "-" + std::to_string(n)));
    // The target itself is now a link to the victim, and eight counter-style temporary names are
    // links as well; writeFileWhole must refuse the linked target rather than write through it.
    fs::create_symlink(victim, target);
    try {
        pmhost::writeFileWhole(target, "new", "the report");
        ADD_FAILURE() << "written over a link";
    } catch (const pmhost::HostError& e) {
        EXPECT_THAT(e.what(), HasSubstr("it exists as a symbolic link, which is never written through or replaced"));
    }
    EXPECT_EQ(contents(victim), "victim");
    EXPECT_TRUE(fs::is_symlink(target));
    // Nine entries: the eight planted names and the target link, so no temporary was left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 9); // the planted links alone

    // A target that is a folder is refused as well; once it is gone the write succeeds and the
    // victim still holds its text.
    fs::remove(target);
    fs::create_directory(target);
    EXPECT_THROW(pmhost::writeFileWhole(target, "new", "the report"), pmhost::HostError);
    fs::remove(target);
    pmhost::writeFileWhole(target, "new", "the report");
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(contents(victim), "victim");
#endif
}

TEST(Printable, ControlCharactersAndBrokenUtf8AreEscapedTheRestIsKept)
{
    for (const auto& [text, expected] : std::vector<std::pair<std::string, std::string>>{
             {"plain name.wav", "plain name.wav"},
             {"\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
             {std::string("a\0b", 3), "a\\x00b"},
             {"line\nbreak\r\x7f", "line\\x0Abreak\\x0D\\x7F"},
             {"\xc2\x9b" "31m", "\\u009B31m"},           // the one-character CSI
             {"\xc3\xa9t\xc3\xa9 \xe2\x99\xab", "\xc3\xa9t\xc3\xa9 \xe2\x99\xab"},
             {"\xff\xc3", "\\xFF\\xC3"},                   // not UTF-8, cut short
             {"\xed\xa0\x80", "\\xED\\xA0\\x80"},          // a surrogate
             {"\xc0\xaf", "\\xC0\\xAF"},                   // an overlong '/'
             {"C:\\out\\a.wav", "C:\\out\\a.wav"},
         })
        EXPECT_EQ(pmhost::printable(text), expected);
}

} // namespace
