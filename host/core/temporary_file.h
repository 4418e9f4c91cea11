#pragma once
// Temporary files beside the file they will become, made so that nothing planted in the
// folder beforehand can take their place: the name carries a random part
// (".NAME.partial-PID-RANDOM"; the PID lets a later run tell whose leftovers they are), and the
// file is created only where nothing is, never through a link. Put in place by renaming, and
// only over a regular file or nothing.

#include <cstdio>
#include <filesystem>

namespace pmhost {

// The bytes a temporary name adds to its target's: "." before it and
// ".partial-PID-RANDOM" after it, for the largest process identifier either system gives.
inline constexpr size_t kTemporaryNameRoom = 1 + 9 + 10 + 1 + 16;

struct TemporaryFile {
    std::filesystem::path path;
    std::FILE* stream = nullptr; // open for writing from its start; the caller closes it
};

// A temporary name beside `target` for the process `processId`, its random part new each call
// (the same on every platform: the folder's scan for stale temporaries reads the PID back).
std::filesystem::path temporaryNameBeside(const std::filesystem::path& target, long processId);

// Creates a new, empty file under a temporary name beside `target`. HostError naming the
// target when that fails.
TemporaryFile createTemporaryBeside(const std::filesystem::path& target);

// Renames the complete `temporary` onto `target`, replacing it in one step. Refused, naming
// what is there, when the target exists as anything but a regular file (a link planted there
// during the run is not followed, nor replaced). HostError naming the target when that fails.
void putInPlace(const std::filesystem::path& temporary, const std::filesystem::path& target);

} // namespace pmhost
