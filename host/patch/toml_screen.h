#pragma once
// Text that the TOML parser (toml++ 3.3, as Debian ships it) cannot be handed: it checks some
// of its own preconditions only with assertions, which abort a checking build and are undefined
// behaviour in an optimised clang build. screenToml finds such text before the parser sees it.
//
// The one such fault: a table header whose first character after "[" or "[[" (and any spaces
// or tabs) is neither a name's first character (a letter, digit, '-', '_' or a quote) nor "]",
// as in "[=]", "[.a]" or a "[" alone on its line. The parser goes straight on to read a name
// there without looking.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "patch/patch.h"

namespace pmhost {

struct TomlScreenFault {
    size_t offset = 0;   // of the header's "[", where the text the parser may see ends
    SourcePlace place;   // of the character at fault (line and column from 1, columns in characters)
    std::string cause;
};

// The first such fault in `text`, or none. Strings, comments and arrays of values are read as
// the parser reads them, so a "[" inside them is never taken for a header.
std::optional<TomlScreenFault> screenToml(std::string_view text);

} // namespace pmhost
