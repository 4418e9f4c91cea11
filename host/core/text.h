#pragma once
// Host-side text helpers: UTF-8 for messages and files, UTF-16 for the boundary.

#include <filesystem>
#include <string>
#include <string_view>

namespace pmhost {

std::string narrow(const std::u16string& text);  // UTF-16 -> UTF-8 (unpaired surrogates -> U+FFFD)
std::u16string widen(const std::string& text);   // UTF-8 -> UTF-16 (bad bytes -> U+FFFD)

// The path named by UTF-8 text: a command-line argument, a name in a patch. Every string that
// becomes a path goes through this: on Windows the plain conversion reads the C runtime's code
// page, never UTF-8, and names in any other script come out garbled. On Linux the bytes stay as
// they are. Throws HostError for text that is not UTF-8 (Windows).
std::filesystem::path pathFromUtf8(std::string_view text);

// `text` safe to show on a terminal: control characters (ESC among them), DEL and the C1
// controls as \xNN (C1: \u0080 to \u009F) and bytes that are not UTF-8 as \xNN; all else as it
// is. Names a module or a patch chose, and paths, go through this before they are printed.
// `keepLineBreaks`: '\n' stays a line break (a message of several lines).
std::string printable(std::string_view text, bool keepLineBreaks = false);

} // namespace pmhost
