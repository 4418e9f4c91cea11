/*
 * The Windows answers about pmhost's own process: arguments are re-read from the wide command line
 * and narrowed to UTF-8, program paths come from GetModuleFileNameW, standard descriptors without
 * a handle are given NUL, and stdin and stdout can be switched to binary mode.
 */
#include "commands/program_environment.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <iterator>

#include "core/text.h"

namespace pmhost {

std::vector<std::string> utf8Arguments(int argc, char** argv)
{
    int count = 0;
    // The wide split of the full command line; on failure wide is null and the runtime's argv is
    // used.
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    // The runtime's own split is kept should the two ever disagree on the count.
    if (wide && count == argc) {
        for (int i = 0; i < count; ++i) {
            const std::wstring w(wide[i]);
            // wchar_t is 16 bits on Windows, so each unit is copied into a UTF-16 string before
            // narrowing to UTF-8.
            arguments.push_back(narrow(std::u16string(w.begin(), w.end())));
        }
    } else {
        arguments.assign(argv, argv + argc);
    }
    // The array from CommandLineToArgvW is one allocation released with LocalFree; the strings
    // were copied out before this.
    LocalFree(wide);
    return arguments;
}

std::filesystem::path programFolder()
{
    // 32768 wide characters covers the longest extended-length Windows path; the string is cut to
    // the length the call returned.
    std::wstring path(32768, L'\0');
    const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return std::filesystem::path(path).parent_path();
}

std::filesystem::path programFile(const std::string& fallback)
{
    wchar_t path[MAX_PATH * 4];
    // A result equal to the buffer size means the name was cut short, and zero means failure; both
    // fall back to argv[0] converted from UTF-8.
    const DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    if (n > 0 && n < std::size(path))
        return std::filesystem::path(std::wstring(path, n));
    return pathFromUtf8(fallback);
}

bool standardOutputIsTerminal()
{
    return _isatty(_fileno(stdout)) != 0;
}

bool standardStreamsAreTerminals()
{
    return _isatty(_fileno(stderr)) != 0 && _isatty(_fileno(stdout)) != 0;
}

bool reserveStandardDescriptors()
{
    bool outputOpen = true;
    for (int fd = 0; fd < 3; ++fd) {
        // _get_osfhandle returns -1 for a descriptor with no operating-system handle behind it,
        // meaning it was not open.
        if (_get_osfhandle(fd) != -1)
            continue;
        if (fd == 1)
            outputOpen = false;
        // As on POSIX, descriptors 0 to 2 are filled in order so _open usually returns fd itself;
        // otherwise _dup2 moves it and the extra one is closed.
        const int null = _open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (null >= 0 && null != fd) {
            _dup2(null, fd);
            _close(null);
        }
    }
    return outputOpen;
}

void useBinaryStandardStreams()
{
    // Without binary mode the C runtime turns line ends in audio bytes passing through stdin and
    // stdout into CR LF or back.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

} // namespace pmhost
