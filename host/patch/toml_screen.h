#pragma once
// Text that the TOML parser (toml++ 3.3, as Debian ships it) cannot be handed as it is: the
// parser checks some of its own preconditions only with assertions, and has a test with no
// answer for some characters, so such text aborts a checking build and is undefined behaviour
// in an optimised one. screenToml finds it before the parser sees it.
//
// - A table header whose first character after "[" or "[[" (and any spaces or tabs) cannot
//   start a name, as in "[=]", "[.a]" or a "[" alone on its line: the parser goes on to read a
//   name there without looking. Refused.
// - The characters U+00A1 to U+0499 and U+FB26 to U+FEFE (accented Latin, Greek, Cyrillic,
//   presentation forms) where the parser asks whether a character is a space: the question
//   has no answer for them. Outside strings and comments, or right after a backslash in a
//   string of many lines, no such character belongs: refused. As the first character after a
//   line-ending backslash, where valid text may well have one, it is handed to the parser
//   written as its escape (\u00E9 for é) instead, which gives the same string.
// - A document nested more than 64 levels deep, counting a level for each part of a table
//   header or dotted key and for each array or inline table: the parser's tree (and the
//   parser itself, for values) is walked by recursion, and a header such as "[a.a.a...]" of
//   some hundred thousand parts ends the process on its stack. Refused where it passes 64.

#include <optional>
#include <string>
#include <string_view>

#include "patch/patch.h"

namespace pmhost {

struct TomlScreenFault {
    SourcePlace place;  // of the character at fault (line and column from 1, columns in characters)
    std::string cause;
    // The text before the line on which the statement holding the fault starts: the parser may
    // read it, to report a fault it finds earlier first.
    std::string before;
};

struct ScreenedToml {
    std::string text;  // what the parser may be handed (empty when there is a fault)
    std::optional<TomlScreenFault> fault;
};

// Strings, comments and arrays of values are read as the parser reads them, so a "[" inside
// them is never taken for a header.
ScreenedToml screenToml(std::string_view text);

} // namespace pmhost
