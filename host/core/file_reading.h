#pragma once
// Reading a whole small file (a patch, a description) safely: only a regular file is read (a
// FIFO, a device or a folder is refused at once, its kind named), its size is checked before
// anything is read, and running out of memory is reported with the file and what was read.

#include <cstdint>
#include <filesystem>
#include <string>

namespace pmhost {

// "a folder", "a FIFO", "a character device", ... for a file that is not a regular file;
// "a regular file" otherwise; "no such file" when there is nothing there.
std::string fileKind(const std::filesystem::file_status& status);

// Why `file` cannot be read as a regular file of at most `limit` bytes, or empty when it can.
// Follows symbolic links (a link to a regular file is read).
std::string unreadableReason(const std::filesystem::path& file, uint64_t limit);

// The whole of `file`. Throws HostError "<file>: <why>" naming `what` ("the patch", say) when
// the file is not a regular file, is larger than `limit` bytes, or cannot be read.
std::string readWholeFile(const std::filesystem::path& file, uint64_t limit, const char* what);

// Sizes of the small files the host reads whole.
constexpr uint64_t kPatchFileLimit = 16u * 1024 * 1024;
constexpr uint64_t kDescriptionFileLimit = 16u * 1024 * 1024;

} // namespace pmhost
