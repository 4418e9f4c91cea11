#pragma once

// Putting a finished file in place: the temporary file written beside the target replaces it in
// one step, so the target is either the old file or the whole new one.

#include <filesystem>

namespace pmhost::io {

// The name a file is written under until it is finished: target + ".pmhost-partial".
std::filesystem::path partialName(const std::filesystem::path& target);

// Renames `from` to `to`, replacing `to`. Throws HostError naming `to` and the reason.
void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace pmhost::io
