#pragma once

// What every file a run reads goes through before it is opened: it must be a regular file (a
// FIFO would wait forever, a device never ends, a folder is a mistake), and its size is known
// before a byte is read.

#include <cstdint>
#include <filesystem>
#include <string>

namespace pmhost::io {

// The size of `file` in bytes. Throws HostError naming the file and, for anything but a
// regular file, its kind ("is a FIFO, not an audio file"); `what` names what was expected
// ("an audio file").
uintmax_t checkRegularFile(const std::filesystem::path& file, const std::string& what);

} // namespace pmhost::io
