/*
 * Windows versions of the temporary-file calls: creation opens a new random name with CREATE_NEW,
 * retrying up to 100 times on a taken name, and turns the handle into a C runtime stream;
 * placement reads the target's attributes, then moves over it.
 */
#include "core/temporary_file.h"

#include <cstdio>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

#include "core/host_error.h"

namespace pmhost {

namespace fs = std::filesystem;

TemporaryFile createTemporaryBeside(const fs::path& target)
{
    // CREATE_NEW fails on any name already there, a link included: another name is tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path path = temporaryNameBeside(target, _getpid());
        // Share mode 0 keeps others from opening the file while it is written;
        // FILE_FLAG_OPEN_REPARSE_POINT opens a reparse point itself rather than what it points to.
        const HANDLE handle = CreateFileW(path.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
                continue;
            throw HostError(target.string() + ": cannot create a file beside it (error " + std::to_string(error) + ")");
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        std::FILE* stream = fd < 0 ? nullptr : _fdopen(fd, "wb");
        // A successful _open_osfhandle hands the handle to the descriptor, so _close closes it;
        // only when that call failed is the handle closed directly.
        if (!stream) {
            if (fd < 0)
                CloseHandle(handle);
            else
                _close(fd);
            DeleteFileW(path.wstring().c_str());
            throw HostError(target.string() + ": cannot write the file beside it");
        }
        return {path, stream};
    }
    throw HostError(target.string() + ": cannot create a file beside it: every name tried was taken");
}

void putInPlace(const fs::path& temporary, const fs::path& target)
{
    const DWORD attributes = GetFileAttributesW(target.wstring().c_str());
    // INVALID_FILE_ATTRIBUTES, as for a missing target, lets the move go ahead; a link is named
    // first in the message even when it is also a folder.
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)))
        throw HostError(target.string() + ": cannot put the finished file in place: it exists as " +
                        ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? "a link" : (attributes & FILE_ATTRIBUTE_DIRECTORY) ? "a folder" : "a device") +
                        ", which is never written through or replaced");
    if (MoveFileExW(temporary.wstring().c_str(), target.wstring().c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
        throw HostError(target.string() + ": cannot put the finished file in place (error " +
                        std::to_string(GetLastError()) + ")");
}

} // namespace pmhost
