/*
 * Checks a path's kind and size through std::filesystem before opening it, then reads the file in
 * 64 KiB blocks up to a byte limit. Every failure becomes a HostError naming the file and what was
 * being read. unreadableReason does the checks without throwing and returns its answer as text;
 * readWholeFile throws that text.
 */
#include "core/file_reading.h"

#include <fstream>
#include <new>

#include "core/host_error.h"

namespace pmhost {

namespace fs = std::filesystem;

// File types without a case of their own, such as unknown, fall to the default phrase.
std::string fileKind(const fs::file_status& status)
{
    switch (status.type()) {
    case fs::file_type::regular: return "a regular file";
    case fs::file_type::directory: return "a folder";
    case fs::file_type::fifo: return "a FIFO";
    case fs::file_type::character: return "a character device";
    case fs::file_type::block: return "a block device";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::symlink: return "a symbolic link";
    case fs::file_type::not_found: return "no such file";
    default: return "not a regular file";
    }
}

std::string unreadableReason(const fs::path& file, uint64_t limit)
{
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // A missing path is answered first; symlink_status then tells a link to nothing apart from an
    // empty path.
    if (status.type() == fs::file_type::not_found)
        return fs::is_symlink(fs::symlink_status(file, ec)) ? "cannot be read: no such file (a symbolic link to nothing)"
                                                             : "cannot be read: no such file";
    if (ec)
        return "cannot be read: " + ec.message();
    if (status.type() != fs::file_type::regular)
        return "cannot be read: not a regular file (" + fileKind(status) + ")";
    const uintmax_t size = fs::file_size(file, ec);
    if (ec)
        return "cannot be read: " + ec.message();
    // The limit is compared against the size on disk, so an oversized file is refused before any
    // byte is read.
    if (size > limit)
        return "is " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
               " this host reads of such a file";
    return {};
}

std::string readWholeFile(const fs::path& file, uint64_t limit, const char* what)
{
    if (const std::string why = unreadableReason(file, limit); !why.empty())
        throw HostError(file.string() + ": " + why + " (" + std::string(what) + ")");
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            throw HostError(file.string() + ": cannot be read (" + std::string(what) + ")");
        std::string text;
        // The size was checked above; a file that grows meanwhile is read only to the limit.
        char buffer[65536];
        // The loop also runs for a final short block: read fails on it, but gcount still holds the
        // bytes that were read.
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
            text.append(buffer, static_cast<size_t>(in.gcount()));
            // Checked after each block, so at most one block beyond the limit is held before the
            // throw.
            if (text.size() > limit)
                throw HostError(file.string() + ": grew past " + std::to_string(limit) + " bytes while it was read (" +
                                std::string(what) + ")");
        }
        // bad() tells a read error apart from the normal end of file, which sets only failbit and
        // eofbit.
        if (in.bad())
            throw HostError(file.string() + ": cannot be read (" + std::string(what) + ")");
        return text;
    } catch (const std::bad_alloc&) {
        throw HostError(file.string() + ": not enough memory to read " + std::string(what));
    }
}

} // namespace pmhost
