#pragma once
// The temporary files this process is writing (".NAME.partial-PID-..." beside their targets,
// core/replacing_file.h), known in one place so that a run interrupted by a signal removes
// them all, even from the signal handler; and the removal of temporary files of that naming
// that a process which no longer runs left behind (it was killed, or the machine stopped).

#include <filesystem>
#include <vector>

namespace pmhost {

// Any thread. A file is remembered from before it is created until it is renamed into place
// or removed; remembering returns the ticket that forgets it. Beyond a few thousand at once
// the rest are not remembered (ticket -1: an interruption still removes them as the run
// unwinds, but a second signal does not).
int rememberTemporary(const std::filesystem::path& file);
void forgetTemporary(int ticket);

// Removes every remembered file now. Async-signal-safe: allocates nothing, takes no lock.
void removeRememberedTemporaries() noexcept;

// In `folder`, the regular files named as temporaries are (".NAME.partial-PID-TAG") whose
// PID is no running process: removed, and returned. Files of a running process (this one, or
// another pmhost writing there now) are left alone; so is everything of any other naming.
std::vector<std::filesystem::path> removeStaleTemporaries(const std::filesystem::path& folder);

// Whether a process of that id runs (or may run: one we may not signal counts as running).
bool processRuns(long pid);
// Removes `file` with the system's own call, safe inside a signal handler.
void removeFileNow(const std::filesystem::path::value_type* file) noexcept;

} // namespace pmhost
