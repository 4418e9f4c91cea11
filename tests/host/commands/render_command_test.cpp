// pmhost render: a shipped panel painted to PNG at the requested size with the requested pin
// values, and every bad argument refused with a message naming what is wrong.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "core/host_error.h"
#include "module_paths.h"
#include "commands/render_command.h"

using pmhost::RenderRequest;
using testing::HasSubstr;

namespace {

// Width and height from a PNG file's header; {0, 0} when it is not a PNG.
std::pair<uint32_t, uint32_t> pngSize(const std::filesystem::path& file)
{
    // The file is read whole as bytes; a file that is missing or unreadable gives an empty vector
    // and so falls through to {0, 0}.
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), {});
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Twenty-four bytes are the least that hold the 8-byte signature, the first chunk's 4-byte
    // length and 4-byte type, and then the 4-byte width and 4-byte height that are read below.
    if (b.size() < 24 || !std::equal(signature, signature + 8, b.begin()))
        return {0, 0};
    // PNG stores numbers big-endian, so bytes 00 00 00 A0 at offset 16 give 160.
    auto be32 = [&](size_t at) { return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3]; };
    return {be32(16), be32(20)};
}

// Relative to the working directory, so the images land beside wherever the test runs.
std::filesystem::path outputFile(const std::string& name)
{
    return std::filesystem::path("renders") / "pmhost" / name;
}

TEST(RenderCommand, PaintsThePanelAtTheRequestedSizeAndReportsWhatItSent)
{
    RenderRequest r;
    r.module = pmtest::builtModule("Quadrel");
    r.width = 160;
    r.height = 90;
    r.assignments = {"text=Quadrel", "cornerRadius=20"};
    r.press = std::make_pair(20.0f, 20.0f);
    r.output = outputFile("quadrel_pressed.png");
    // The stale image is removed first, so the size check below can only pass if this run wrote
    // the file.
    std::filesystem::remove(r.output);
    std::ostringstream out;
    pmhost::runRender(r, out);
    EXPECT_THAT(out.str(), HasSubstr("panel \"My Quadrel\" of Quadrel.pmx, 160 x 90"));
    EXPECT_THAT(out.str(), HasSubstr("sent pin 7 pressed = true"));
    // A file that is missing or not a PNG gives {0, 0}, which fails here as well as a wrong size
    // would.
    EXPECT_EQ(pngSize(r.output), std::make_pair(160u, 90u));
}

TEST(RenderCommand, ADragSetsTheValueAndTheReleaseKeepsIt)
{
    RenderRequest r;
    r.module = pmtest::builtModule("Orbelle");
    r.hover = true;
    r.press = std::make_pair(50.0f, 40.0f);
    // The expected values equal the upward distance from the press at y 40: a move to y 30 gives
    // 10, and a move to y 10 gives 30.
    r.moves = {{50.0f, 30.0f}, {50.0f, 10.0f}};
    r.release = true;
    r.output = outputFile("orbelle_dragged.png");
    std::ostringstream out;
    pmhost::runRender(r, out);
    // The release both keeps the last dragged value as dragBase and clears pressed, in that order.
    EXPECT_THAT(out.str(), HasSubstr("  sent pin 6 pressed = true\n"
                                     "  sent pin 0 dragValue = 10\n"
                                     "  sent pin 0 dragValue = 30\n"
                                     "  sent pin 18 dragBase = 30\n"
                                     "  sent pin 6 pressed = false\n"));
}

TEST(RenderCommand, BadArgumentsAreNamed)
{
    struct Case {
        std::string module;
        std::vector<std::string> assignments;
        std::string identifier;
        int width;
        std::string expected;
    };
    // Only the width case uses 0; every other case keeps 100, so each request fails for its one
    // named cause alone.
    for (const Case& c : {
             Case{"Orbelle", {"nothing=1"}, "", 100, "has no pin \"nothing\""},
             Case{"Orbelle", {"lit=perhaps"}, "", 100, "\"perhaps\" is not true, false, 1 or 0"},
             Case{"Orbelle", {"labelSize=big"}, "", 100, "\"big\" is not a number"},
             Case{"Orbelle", {"lit"}, "", 100, "expected name=value"},
             Case{"Orbelle", {}, "Nope", 100, "describes no panel \"Nope\""},
             Case{"Sievelet", {}, "", 100, "describes no panel"},
             Case{"Orbelle", {}, "", 0, "outside 1 to 16384"},
             Case{"Orbelle", {}, "", 100, "--move and --release follow a --press"},
         }) {
        RenderRequest r;
        r.module = pmtest::builtModule(c.module);
        r.assignments = c.assignments;
        r.identifier = c.identifier;
        r.width = c.width;
        // Release is set only for the last case, which has no press, and that is what brings on
        // the ordering error; the other cases leave it off.
        r.release = c.expected.find("--release") != std::string::npos;
        r.output = outputFile("refused.png");
        std::ostringstream out;
        try {
            pmhost::runRender(r, out);
            ADD_FAILURE() << "no error for " << c.expected;
        } catch (const pmhost::HostError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.expected));
        }
    }
    // No refused request, at any stage of checking, may leave an image behind.
    EXPECT_FALSE(std::filesystem::exists(outputFile("refused.png")));
}

} // namespace
