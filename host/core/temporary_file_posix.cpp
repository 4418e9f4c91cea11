/*
 * POSIX versions of the temporary-file calls: creation opens a new random name exclusively,
 * retrying up to 100 times on a taken name, and wraps the descriptor in a stream; placement checks
 * the target with lstat, then renames. kindOf only puts a refused target's type into words for the
 * error.
 */
#include "core/temporary_file.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/host_error.h"

namespace pmhost {

namespace fs = std::filesystem;

namespace {

std::string kindOf(mode_t mode)
{
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

} // namespace

TemporaryFile createTemporaryBeside(const fs::path& target)
{
    // A name already taken (by a leftover or a planted file or link) is passed over for another.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path path = temporaryNameBeside(target, getpid());
        // O_CREAT with O_EXCL fails with EEXIST on any existing entry, a dangling link included,
        // and O_NOFOLLOW refuses a final link.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            throw HostError(target.string() + ": cannot create a file beside it (" + std::strerror(errno) + ")");
        }
        std::FILE* stream = ::fdopen(fd, "wb");
        if (!stream) {
            // Kept before close and unlink can change errno; the empty file is removed so nothing
            // is left behind.
            const int error = errno;
            ::close(fd);
            ::unlink(path.c_str());
            throw HostError(target.string() + ": cannot write (" + std::strerror(error) + ")");
        }
        return {path, stream};
    }
    throw HostError(target.string() + ": cannot create a file beside it: every name tried was taken");
}

void putInPlace(const fs::path& temporary, const fs::path& target)
{
    struct stat there {};
    // lstat does not follow links, so a link at the target is seen as one; when nothing is there
    // lstat fails and the rename goes ahead.
    if (::lstat(target.c_str(), &there) == 0 && !S_ISREG(there.st_mode))
        throw HostError(target.string() + ": cannot put the finished file in place: it exists as " +
                        kindOf(there.st_mode) + ", which is never written through or replaced");
    if (std::rename(temporary.c_str(), target.c_str()) != 0)
        throw HostError(target.string() + ": cannot put the finished file in place (" + std::strerror(errno) + ")");
}

} // namespace pmhost
