// The example of docs/patches.md runs as the page shows: its summary lines, and its fault.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "commands/patch_command.h"
#include "core/host_error.h"
#include "patch_files.h"

namespace {

// The first fenced block of `language` after `from` in the page.
std::string block(const std::string& page, const std::string& language, size_t from = 0)
{
    // With an empty `language` the fence is a bare "```\n", so only an unlabelled block matches.
    // The second test starts the search at the "## Errors" heading so that it lands on that
    // section's block.
    const std::string fence = "```" + language + "\n";
    const size_t start = page.find(fence, from);
    // A page without the block yields an empty string, which the first test rejects with
    // ASSERT_FALSE before writing anything.
    if (start == std::string::npos)
        return {};
    const size_t body = start + fence.size();
    // Without a closing fence, find returns npos and the count runs past the end, so substr
    // returns the rest of the page.
    return page.substr(body, page.find("```", body) - body);
}

std::string page()
{
    // The path is relative to the test's working folder. Reading in binary keeps the page's line
    // endings exactly as stored.
    std::ifstream in("expected/patches.md", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PatchDocs, TheExampleRunsAsShown)
{
    const std::string text = page();
    // The page's first toml block is the example patch; both tests write it to the same
    // example.toml.
    const std::string example = block(text, "toml");
    ASSERT_FALSE(example.empty());
    const std::filesystem::path file = pmtest::patchFolder() / "example.toml";
    std::ofstream(file, std::ios::binary) << example;

    pmhost::PatchRequest request;
    request.file = file;
    request.modulesFolder = "modules";
    request.outputFolder = "example-out";
    std::ostringstream out, progress;
    // The summary goes to `out` and progress to its own stream. That lets the last check require
    // that a finished run printed no progress at all.
    pmhost::runPatch(request, out, progress);

    // Every line the page shows, except the command and the folder-dependent ones.
    std::istringstream shown(block(text, "console"));
    int checked = 0;
    for (std::string line; std::getline(shown, line);) {
        // Only lines with these prefixes are compared, each with its newline appended, so a shown
        // line must match a printed line up to its end and not merely its start.
        if (line.rfind("  router.", 0) == 0 || line.rfind("    sample", 0) == 0 || line.rfind("  MIDI", 0) == 0) {
            EXPECT_THAT(out.str(), testing::HasSubstr(line + "\n"));
            ++checked;
        }
    }
    // Six matching lines must be on the page, so one dropped from the page's console block fails
    // here and is not silently skipped.
    EXPECT_EQ(checked, 6);
    // The numbers agree with one another: 24000 samples at 48000 Hz is 0.500 s, and 24000 / 64 =
    // 375 blocks.
    EXPECT_THAT(out.str(), testing::HasSubstr("24000 samples (0.500 s) at 48000 Hz in 375 blocks of 64, 0 heap allocations"));
    EXPECT_TRUE(progress.str().empty());
}

TEST(PatchDocs, TheFaultShownIsTheOneReported)
{
    const std::string text = page();
    std::string example = block(text, "toml");
    const std::string wire = "gate.midiOut -> router.midiIn";
    // The wire now runs from a bool output into a MIDI input, the data-type fault the reader test
    // also expects at this connection's string.
    example.replace(example.find(wire), wire.size(), "gate.mirrorOut -> router.midiIn");
    const std::filesystem::path file = pmtest::patchFolder() / "example.toml";
    std::ofstream(file, std::ios::binary) << example;
    const size_t errors = text.find("## Errors");
    const std::string shown = block(text, "", errors);
    // The page's message must start with the bare file name, since the folder part differs from
    // run to run.
    ASSERT_EQ(shown.rfind("example.toml:", 0), 0u);

    pmhost::PatchRequest request;
    request.file = file;
    request.modulesFolder = "modules";
    std::ostringstream out;
    try {
        pmhost::runPatch(request, out, out);
        FAIL() << "no error";
    } catch (const pmhost::HostError& e) {
        // The block's trailing newline is cut off, and the folder is joined in front, so the
        // exception text must equal the page's line with the real folder prefixed.
        EXPECT_EQ(std::string(e.what()), (pmtest::patchFolder() / shown.substr(0, shown.size() - 1)).string());
    }
}

} // namespace
