// The screen in front of the TOML parser: every header the parser would read a name for
// without looking is found, with its place; a "[" anywhere else (strings, comments, arrays of
// values over many lines) is left alone, and the valid texts below parse as TOML too.

#include <gtest/gtest.h>

#include <toml++/toml.h>

#include "patch/toml_screen.h"

namespace {

TEST(TomlScreen, FindsEveryHeaderWhoseNameCannotStart)
{
    struct Case {
        std::string text;
        size_t offset;  // of the header's "["
        int line;
        int column;
        std::string shown;
    };
    for (const Case& c : {
             Case{"[\n", 0, 1, 2, "the end of the line"},
             Case{"[=]", 0, 1, 2, "'='"},
             Case{"[[ .a]]", 0, 1, 4, "'.'"},
             Case{"[[[a]]]", 0, 1, 3, "'['"},
             Case{"[a]\nb = 1 # [\n[\r\n", 14, 3, 2, "the end of the line"},
             Case{"a = 1\n  [\t#x]\n", 8, 2, 5, "'#'"},
             Case{"\xEF\xBB\xBF[=]", 3, 1, 2, "'='"},
             Case{"a = [\n  1,\n]\n[=]", 13, 4, 2, "'='"},
             Case{"s = \"\"\"x\"\"\"\"\"\n[=]", 14, 2, 2, "'='"},
             Case{"s = \"\xC3\xA9\"\n[\xC3\xA9]", 9, 2, 2, "the byte 0xC3 (not an ASCII character)"},
             Case{"[\x01]", 0, 1, 2, "the control character 0x01"},
         }) {
        const std::optional<pmhost::TomlScreenFault> fault = pmhost::screenToml(c.text);
        ASSERT_TRUE(fault) << c.text;
        EXPECT_EQ(fault->offset, c.offset) << c.text;
        EXPECT_EQ(fault->place.line, c.line) << c.text;
        EXPECT_EQ(fault->place.column, c.column) << c.text;
        EXPECT_EQ(fault->cause, "\"[\" starts a table header, but its name cannot start with " + c.shown +
                                    ": a name is letters, digits, '-' and '_', or quoted")
            << c.text;
    }
}

TEST(TomlScreen, LeavesValidTextAndFaultsTheParserReportsAlone)
{
    for (const std::string text : {
             "[a]\n[[b]]\n[ c ]\n[[ 'd' ]]\n[\"e\".f]\n[\t-_9 ]\n",
             "m = [\n  [\n    1, 2\n  ],\n  [ ]\n]\n[x]\n",
             "s = \"\"\"\n[=]\n\"\"\"\n",
             "s = '''\n[\n'''\n",
             "s = '''x'''''\n[y]\n",
             "s = \"\"\"a\\\"\"\"\n[=\"\"\"\n",
             "s = \"a [ b\" # [\n[x]\n",
             "l = 'c:\\'\n[x]\n",
             "t = { a = [ 1 ], b = \"[\" }\n",
             "a = [ # [\n  1 ]\n",
             "\xEF\xBB\xBF[a]\n",
             "[a]\r\n[b]\r\n",
             "[\"a\\\"]\"]\n",
         }) {
        EXPECT_FALSE(pmhost::screenToml(text)) << text;
        EXPECT_NO_THROW(toml::parse(text)) << text;
    }
    // Faults the parser reports itself: an empty name, spaces between the brackets, a text
    // that ends inside the header.
    for (const std::string text : {"[]\n", "[ [a]]\n", "[", "[[ \t", "[a.=]\n"}) {
        EXPECT_FALSE(pmhost::screenToml(text)) << text;
        EXPECT_THROW(toml::parse(text), toml::parse_error) << text;
    }
}

} // namespace
