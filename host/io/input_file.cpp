#include "io/input_file.h"

#include "core/host_error.h"

namespace pmhost::io {

namespace {

const char* kindOf(std::filesystem::file_type type)
{
    using std::filesystem::file_type;
    switch (type) {
    case file_type::directory: return "a folder";
    case file_type::fifo: return "a FIFO";
    case file_type::block: return "a block device";
    case file_type::character: return "a character device";
    case file_type::socket: return "a socket";
    default: return "not a regular file";
    }
}

} // namespace

uintmax_t checkRegularFile(const std::filesystem::path& file, const std::string& what)
{
    std::error_code error;
    // Symbolic links are followed: what counts is what would be read.
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (error || status.type() == std::filesystem::file_type::not_found)
        throw HostError(file.string() + ": cannot read " + what + ": " +
                        (error ? error.message() : std::string("no such file")));
    if (status.type() != std::filesystem::file_type::regular)
        throw HostError(file.string() + ": is " + kindOf(status.type()) + ", not " + what +
                        " (only regular files are read)");
    const uintmax_t size = std::filesystem::file_size(file, error);
    if (error)
        throw HostError(file.string() + ": cannot read " + what + ": " + error.message());
    return size;
}

} // namespace pmhost::io
