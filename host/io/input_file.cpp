/*
 * Checks, before a file is opened, that its path leads, through any symbolic links, to an existing
 * regular file, and returns the file's size in bytes. Every failure becomes a HostError that names
 * the file and what was expected.
 */
#include "io/input_file.h"

#include "core/file_reading.h"
#include "core/host_error.h"

namespace pmhost::io {

uintmax_t checkRegularFile(const std::filesystem::path& file, const std::string& what)
{
    std::error_code error;
    // Symbolic links are followed: what counts is what would be read.
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    // The message uses the error's text when there is one, and "no such file" for a not_found
    // status.
    if (error || status.type() == std::filesystem::file_type::not_found)
        throw HostError(file.string() + ": cannot read " + what + ": " +
                        (error ? error.message() : std::string("no such file")));
    if (status.type() != std::filesystem::file_type::regular)
        throw HostError(file.string() + ": is " + fileKind(status) + ", not " + what +
                        " (only regular files are read)");
    // The size is read only after the type check has passed, so it is always the size of a regular
    // file.
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (error)
        throw HostError(file.string() + ": cannot read " + what + ": " + error.message());
    return size;
}

} // namespace pmhost::io
