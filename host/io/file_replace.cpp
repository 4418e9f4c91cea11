/*
 * Files are written under the target's name plus ".pmhost-partial" and replaceFile renames that
 * file onto the target in one step, through MoveFileExW on Windows and std::filesystem::rename
 * elsewhere, throwing HostError with the system's reason.
 */
#include "io/file_replace.h"

#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/host_error.h"

namespace pmhost::io {

std::filesystem::path partialName(const std::filesystem::path& target)
{
    std::filesystem::path name = target;
    // Appends to the whole name, so "out.wav" becomes "out.wav.pmhost-partial" rather than losing
    // its extension.
    name += ".pmhost-partial";
    return name;
}

void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to)
{
#ifdef _WIN32
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists; with no copy flag,
    // both names must be on one volume.
    if (!MoveFileExW(from.wstring().c_str(), to.wstring().c_str(), MOVEFILE_REPLACE_EXISTING))
        throw HostError(to.string() + ": cannot put the finished file in place (Windows error " +
                        std::to_string(GetLastError()) + ")");
#else
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec)
        throw HostError(to.string() + ": cannot put the finished file in place (" + ec.message() + ")");
#endif
}

} // namespace pmhost::io
