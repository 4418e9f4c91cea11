/*
 * The POSIX answers about pmhost's own process: arguments are already UTF-8, the program folder
 * comes from the /proc link, terminals are tested with isatty, and missing standard descriptors
 * are filled with /dev/null.
 */
#include "commands/program_environment.h"

#include <fcntl.h>
#include <unistd.h>

namespace pmhost {

std::vector<std::string> utf8Arguments(int argc, char** argv)
{
    return std::vector<std::string>(argv, argv + argc);
}

std::filesystem::path programFolder()
{
    std::error_code ec;
    // The link names the running executable; when /proc is absent the error code is set and the
    // current folder is used instead.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : self.parent_path();
}

std::filesystem::path programFile(const std::string& fallback)
{
    // No lookup here: argv[0] as given is the only answer.
    return fallback;
}

bool standardOutputIsTerminal()
{
    return isatty(1) != 0;
}

bool standardStreamsAreTerminals()
{
    return isatty(2) != 0 && isatty(1) != 0;
}

bool reserveStandardDescriptors()
{
    bool outputOpen = true;
    // Descriptors are checked in order 0, 1, 2; open returns the lowest free descriptor, so when
    // the lower ones are already open or refilled, /dev/null lands on fd itself. Example: only 1
    // closed, open returns 1 and no dup2 follows.
    for (int fd = 0; fd < 3; ++fd) {
        // fcntl F_GETFD fails with -1 only for a descriptor that is not open.
        if (fcntl(fd, F_GETFD) != -1)
            continue;
        if (fd == 1)
            outputOpen = false;
        const int null = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // If open landed on another number, it is duplicated onto fd and the extra descriptor
        // closed, leaving none behind.
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
    return outputOpen;
}

void useBinaryStandardStreams() {}

} // namespace pmhost
