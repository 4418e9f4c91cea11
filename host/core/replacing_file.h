#pragma once
// Writing a file whole or not at all: the bytes go to a temporary file beside the target (in
// the same folder, so on the same file system; made as core/temporary_file.h makes them) and
// the temporary file is renamed onto the target once it is complete. A failure, or an
// exception before commit(), leaves the target as it was and removes the temporary file.
// While it exists the temporary file is known to core/temporary_files.h, so that a run
// interrupted by a signal leaves none behind.

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/temporary_file.h"

namespace pmhost {

class ReplacingFile {
public:
    // Creates the temporary file. HostError naming the target when that fails.
    explicit ReplacingFile(std::filesystem::path target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // ".NAME.partial-PID-RANDOM" beside the target.
    const std::filesystem::path& temporary() const { return temporary_.path; }
    const std::filesystem::path& target() const { return target_; }
    // The temporary file, open for writing (null once closed).
    std::FILE* stream() const { return temporary_.stream; }
    // Closes the stream (for a writer that can only write to the temporary file by name);
    // false when the bytes written could not all be flushed.
    bool closeStream();
    // Closes the stream and renames the complete temporary file onto the target. HostError
    // naming the target when that fails (the temporary file is removed).
    void commit();

private:
    std::filesystem::path target_;
    TemporaryFile temporary_;
    bool committed_ = false;
    int ticket_ = -1;  // in the registry of temporary files
};

// `bytes` as the whole of `target`, through a ReplacingFile. HostError "<target>: cannot write
// <what>: <cause>" on any failure, the target untouched.
void writeFileWhole(const std::filesystem::path& target, std::string_view bytes, const std::string& what);

} // namespace pmhost
