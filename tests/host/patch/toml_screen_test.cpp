// The screen in front of the TOML parser: every header the parser would read a name for
// without looking, and every character its space test has no answer for, is found with its
// place; valid text goes through (the one such character valid text can hold, rewritten as its
// escape) and parses as TOML to the same values.

#include <gtest/gtest.h>

#include <toml++/toml.h>

#include "patch/toml_screen.h"

namespace {

const std::string kHeader = "\"[\" starts a table header, but its name cannot start with ";
const std::string kHeaderEnd = ": a name is letters, digits, '-' and '_', or quoted";

TEST(TomlScreen, FindsEveryFaultWithItsPlaceAndTheTextBeforeIt)
{
    struct Case {
        std::string text;
        int line;
        int column;
        std::string cause;
        std::string before;  // the text before the statement holding the fault
    };
    for (const Case& c : {
             Case{"[\n", 1, 2, kHeader + "the end of the line" + kHeaderEnd, ""},
             Case{"[=]", 1, 2, kHeader + "'='" + kHeaderEnd, ""},
             Case{"[[ .a]]", 1, 4, kHeader + "'.'" + kHeaderEnd, ""},
             Case{"[[[a]]]", 1, 3, kHeader + "'['" + kHeaderEnd, ""},
             Case{"[a]\nb = 1 # [\n[\r\n", 3, 2, kHeader + "the end of the line" + kHeaderEnd, "[a]\nb = 1 # [\n"},
             Case{"a = 1\n  [\t#x]\n", 2, 5, kHeader + "'#'" + kHeaderEnd, "a = 1\n"},
             Case{"\xEF\xBB\xBF[=]", 1, 2, kHeader + "'='" + kHeaderEnd, "\xEF\xBB\xBF"},
             Case{"a = [\n  1,\n]\n[=]", 4, 2, kHeader + "'='" + kHeaderEnd, "a = [\n  1,\n]\n"},
             Case{"s = \"\"\"x\"\"\"\"\"\n[=]", 2, 2, kHeader + "'='" + kHeaderEnd, "s = \"\"\"x\"\"\"\"\"\n"},
             Case{"[\x01]", 1, 2, kHeader + "the control character 0x01" + kHeaderEnd, ""},
             Case{"[\xC3\xA9]", 1, 2, kHeader + "'\xC3\xA9' (U+00E9)" + kHeaderEnd, ""},
             Case{"\xC3\xA9", 1, 1, "the character '\xC3\xA9' (U+00E9) belongs inside quotes or a comment", ""},
             Case{"a = 1\nb = [\n 2,\n \xD0\xB6 ]\n", 4, 2,
                  "the character '\xD0\xB6' (U+0436) belongs inside quotes or a comment", "a = 1\n"},
             Case{"s = '\xC3\xA9'\nt = 1\xEF\xAD\x90\n", 2, 6,
                  "the character '\xEF\xAD\x90' (U+FB50) belongs inside quotes or a comment", "s = '\xC3\xA9'\n"},
             // The parser reads a value without quotes to the next space or bracket, quotes
             // included, and takes a line break for a value where an array needs one.
             Case{"s=2\"\xD2\x96\"", 1, 5, "the character '\xD2\x96' (U+0496) belongs inside quotes or a comment", ""},
             Case{"a = [[}[o\"]]", 1, 7, "'}' where this array needs a value or ']'", ""},
             Case{"a = [\n  1, # one\n  \xE2\x80\xA8]", 3, 3, "the line break U+2028 where this array needs a value or ']'", ""},
             Case{"s = \"\"\"\\\xC3\xA9\"\"\"", 1, 9, "the character '\xC3\xA9' (U+00E9) cannot follow a backslash", ""},
             Case{"s = \"\"\"\\ \t\xC3\xA9\n\"\"\"", 1, 11, "the character '\xC3\xA9' (U+00E9) cannot follow a backslash", ""},
         }) {
        const pmhost::ScreenedToml screened = pmhost::screenToml(c.text);
        ASSERT_TRUE(screened.fault) << c.text;
        EXPECT_EQ(screened.fault->place.line, c.line) << c.text;
        EXPECT_EQ(screened.fault->place.column, c.column) << c.text;
        EXPECT_EQ(screened.fault->cause, c.cause) << c.text;
        EXPECT_EQ(screened.fault->before, c.before) << c.text;
        EXPECT_NO_THROW((void)toml::parse(screened.fault->before)) << c.text;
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
             // Accented letters, Cyrillic, presentation forms in strings and comments.
             "a = \"Gr\xC3\xBC\xC3\x9F\xC3\xA9 \xD0\xB6\" # caf\xC3\xA9\nb = '\xEF\xAD\x90'\n[\"\xC3\xA9\"]\n\"\xC3\xA9\" = 1\n",
             "s = \"\"\"\n\xC3\xA9\\n\\\n  x\xC3\xA9\"\"\"\n",
             "t = { a = [ { b = 1979-05-27 07:32:00Z }, [ ] ], 'c' = \"\xD0\xB6\" }\nu = [ 1, 2, ]\n[x]\n",
         }) {
        const pmhost::ScreenedToml screened = pmhost::screenToml(text);
        EXPECT_FALSE(screened.fault) << text;
        EXPECT_EQ(screened.text, text);
        EXPECT_NO_THROW((void)toml::parse(text)) << text;
    }
    // Faults the parser reports itself: an empty name, spaces between the brackets, a text
    // that ends inside the header, a character its space test answers.
    for (const std::string text : {"[]\n", "[ [a]]\n", "[", "[[ \t", "[a.=]\n", "a = \xE2\x98\x83\n", "a = [1}\n", "a = \xE2\x80\xA8\n", "a = [ \xC2\xA0 ]\n"}) {
        EXPECT_FALSE(pmhost::screenToml(text).fault) << text;
        EXPECT_THROW((void)toml::parse(text), toml::parse_error) << text;
    }
}

std::string repeated(const std::string& part, size_t times)
{
    std::string text;
    for (size_t i = 0; i < times; ++i)
        text += part;
    return text;
}

// Tables of a header, parts of a dotted key, arrays and inline tables are all levels of the
// parser's tree: 64 of them in any mix pass, the 65th is refused where it starts.
TEST(TomlScreen, NestingIsBoundedAcrossHeadersKeysAndValues)
{
    const std::string depth = "this key or value lies more than 64 levels deep";
    struct Case {
        std::string text;
        int line;
        int column;
    };
    for (const Case& c : {
             Case{"x" + repeated(".a", 64) + " = 1\n", 1, 128},
             Case{"[x" + repeated(".a", 64) + "]\n", 1, 129},
             Case{"[[x" + repeated(".a", 63) + "]]\n", 1, 128},
             Case{"[x" + repeated(".a", 59) + "]\n" + "b.c.d.e.f = 1\n", 2, 8},
             Case{"a = " + repeated("[", 65) + repeated("]", 65) + "\n", 1, 69},
             Case{"a.b = " + repeated("{ c = ", 61) + "{ d.e = 1" + repeated("}", 62) + "\n", 1, 376},
             Case{"a = [ 1, " + repeated("[", 64) + "]\n", 1, 73},
             Case{"x" + repeated(".a", 230000) + " = 1\n", 1, 128},
             Case{"[" + repeated("a.", 20000) + "a]\n", 1, 129},
         }) {
        const pmhost::ScreenedToml screened = pmhost::screenToml(c.text);
        ASSERT_TRUE(screened.fault) << c.text.substr(0, 80);
        EXPECT_EQ(screened.fault->place.line, c.line) << c.text.substr(0, 80);
        EXPECT_EQ(screened.fault->place.column, c.column) << c.text.substr(0, 80);
        EXPECT_EQ(screened.fault->cause.substr(0, depth.size()), depth);
    }
    for (const std::string& text : {
             "x" + repeated(".a", 63) + " = 1\n",
             "[x" + repeated(".a", 59) + "]\nb.c.d.e = 1\n[y]\n" + repeated("b.", 62) + "c = 1\n",
             "[[x" + repeated(".a", 62) + "]]\n",
             "a = " + repeated("[", 64) + repeated("]", 64) + "\nb = [" + repeated("[1], ", 200) + "]\n",
             "a.b = " + repeated("{ c = ", 61) + "{ d = 1" + repeated("}", 62) + "\n",
             "s = \"" + repeated(".a", 100) + "\"\nt = '" + repeated("[", 100) + "'\nu = 1.5\n",
         }) {
        EXPECT_FALSE(pmhost::screenToml(text).fault) << text.substr(0, 80);
        EXPECT_NO_THROW((void)toml::parse(text)) << text.substr(0, 80);
    }
}

TEST(TomlScreen, ALetterAfterALineEndingBackslashIsHandedOnAsItsEscape)
{
    // The parser skips the line break and the spaces after the backslash, then asks whether
    // the "é" is a space too.
    const std::string text = "s = \"\"\"\\\n   \n\t\xC3\xA9t\xC3\xA9\"\"\"\nt = \"\"\"x\\\r\n\xEF\xAD\x90\"\"\"\n";
    const pmhost::ScreenedToml screened = pmhost::screenToml(text);
    ASSERT_FALSE(screened.fault);
    EXPECT_EQ(screened.text, "s = \"\"\"\\\n   \n\t\\u00E9t\xC3\xA9\"\"\"\nt = \"\"\"x\\\r\n\\uFB50\"\"\"\n");
    const toml::table parsed = toml::parse(screened.text);
    EXPECT_EQ(parsed["s"].value<std::string>(), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(parsed["t"].value<std::string>(), "x\xEF\xAD\x90");
}

} // namespace
