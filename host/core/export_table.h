#pragma once
// Reads the names a module file exports, from the file itself (no loading): the defined
// dynamic symbols of an ELF shared object, or the export directory of a 64-bit PE library; and
// the libraries a PE library imports.

#include <filesystem>
#include <string>
#include <vector>

namespace pmhost {

// Throws HostError naming the file when it is neither format or is cut short.
std::vector<std::string> readExports(const std::filesystem::path& file);

// The names of the libraries a 64-bit PE library imports directly, as its import directory
// gives them ("KERNEL32.dll"). Throws HostError naming the file when it is not one or is cut short.
std::vector<std::string> readPeImports(const std::filesystem::path& file);

// Checks a module file before the system loader sees it: a library of this platform's format
// whose loadable segments (PE: sections) lie inside the file, so that a file cut short is
// refused rather than faulting once mapped, and which exports MP_GetFactory. Throws HostError
// naming the file and the cause.
void checkModuleFile(const std::filesystem::path& file);

} // namespace pmhost
