// Paths from UTF-8 text: a name in any script becomes the same file name on every platform.

#include <gtest/gtest.h>

#include "core/host_error.h"
#include "core/text.h"

namespace {

struct NameCase {
    const char* script;
    std::string utf8;
    std::u16string utf16;
};

class PathFromUtf8 : public testing::TestWithParam<NameCase> {};

TEST_P(PathFromUtf8, NamesTheSameFileInEveryScript)
{
    const NameCase& c = GetParam();
    const std::filesystem::path path = pmhost::pathFromUtf8(c.utf8);
    EXPECT_EQ(path.u16string(), c.utf16);
    EXPECT_EQ(path.string(), c.utf8);  // and back to the text it came from
    EXPECT_EQ((std::filesystem::path("out") / pmhost::pathFromUtf8(c.utf8)).filename().u16string(), c.utf16);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, PathFromUtf8,
    testing::Values(NameCase{"ascii", "take 1.wav", u"take 1.wav"},
                    NameCase{"latin", "G\xC3\xA4in \xC3\x9Cn\xC3\xAF.pmx", u"G\u00E4in \u00DCn\u00EF.pmx"},
                    NameCase{"greek", "\xCE\x94\xCE\xBF\xCE\xBA\xCE\xB9\xCE\xBC\xCE\xAE.toml", u"\u0394\u03BF\u03BA\u03B9\u03BC\u03AE.toml"},
                    NameCase{"cjk", "\xE9\x8C\xB2\xE9\x9F\xB3.wav", u"\u9332\u97F3.wav"},
                    NameCase{"beyond 16 bits", "\xF0\x9D\x84\x9E.wav", u"\U0001D11E.wav"}),
    [](const testing::TestParamInfo<NameCase>& info) {
        std::string name = info.param.script;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

TEST(PathFromUtf8, TextThatIsNotUtf8)
{
#if defined(_WIN32)
    // No file name in UTF-16 stands for it: refused, saying so, not guessed at.
    try {
        pmhost::pathFromUtf8("take\xFF.wav");
        FAIL() << "no error";
    } catch (const pmhost::HostError& e) {
        EXPECT_NE(std::string(e.what()).find("\"take\\xFF.wav\": not UTF-8"), std::string::npos) << e.what();
    }
#else
    // Linux file names are bytes: kept as they are.
    EXPECT_EQ(pmhost::pathFromUtf8("take\xFF.wav").native(), "take\xFF.wav");
#endif
}

} // namespace
