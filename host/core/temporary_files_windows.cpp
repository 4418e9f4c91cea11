/*
 * A process runs when its handle is still unsignalled after a zero wait; when it cannot be opened,
 * only access denied counts as running, any other failure as gone.
 */
#include "core/temporary_files.h"

#include <windows.h>

namespace pmhost {

bool processRuns(long pid)
{
    if (static_cast<DWORD>(pid) == GetCurrentProcessId())
        return true;
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

void removeFileNow(const std::filesystem::path::value_type* file) noexcept
{
    DeleteFileW(file);
}

} // namespace pmhost
