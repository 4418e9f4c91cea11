#pragma once
// What pmhost learns about its own process: where its program file lies and what its standard
// streams are. One implementation per platform (program_environment_posix.cpp,
// program_environment_windows.cpp).

#include <filesystem>
#include <string>
#include <vector>

namespace pmhost {

// The program's arguments as UTF-8 text, whatever the system's code page. Windows: read from the
// wide command line (an argument outside the code page would otherwise arrive as '?'); POSIX:
// argv as it is.
std::vector<std::string> utf8Arguments(int argc, char** argv);

// The folder pmhost itself lies in (POSIX: the current folder when /proc does not tell).
std::filesystem::path programFolder();

// pmhost's own file, for starting it again as a child process. POSIX: `fallback` (argv[0]).
std::filesystem::path programFile(const std::string& fallback);

// Whether standard output is a terminal; and whether standard error and standard output both are.
bool standardOutputIsTerminal();
bool standardStreamsAreTerminals();

// Descriptors 0, 1 and 2 that pmhost was started without are given the null device, so that no
// file pmhost opens takes their place (a WAV file as standard output would receive the summary).
// Returns whether standard output was open.
bool reserveStandardDescriptors();

// Standard input and output carry audio files as they are (Windows translates line ends
// otherwise).
void useBinaryStandardStreams();

} // namespace pmhost
