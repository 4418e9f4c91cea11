#pragma once
// Writing a file whole or not at all: the bytes go to a temporary file beside the target (in
// the same folder, so on the same file system) and the temporary file is renamed onto the
// target once it is complete. A failure, or an exception before commit(), leaves the target
// as it was and removes the temporary file. While it exists the temporary file is known to
// core/temporary_files.h, so that a run interrupted by a signal leaves none behind.

#include <filesystem>
#include <string>
#include <string_view>

namespace pmhost {

// A temporary name beside `target`, unique in this process: ".NAME.partial-PID-N".
std::filesystem::path temporaryNameFor(const std::filesystem::path& target);
// Renames the complete `temporary` onto `target`, replacing it in one step. HostError naming
// the target when that fails.
void putInPlace(const std::filesystem::path& temporary, const std::filesystem::path& target);

class ReplacingFile {
public:
    explicit ReplacingFile(std::filesystem::path target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Where to write: ".NAME.partial-PID-N" beside the target.
    const std::filesystem::path& temporary() const { return temporary_; }
    const std::filesystem::path& target() const { return target_; }
    // Renames the complete temporary file onto the target. HostError naming the target when
    // that fails (the temporary file is removed).
    void commit();

private:
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    bool committed_ = false;
    int ticket_ = -1;  // in the registry of temporary files
};

// `bytes` as the whole of `target`, through a ReplacingFile. HostError "<target>: cannot write
// <what>: <cause>" on any failure, the target untouched.
void writeFileWhole(const std::filesystem::path& target, std::string_view bytes, const std::string& what);

} // namespace pmhost
