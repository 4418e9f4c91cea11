#include "core/replacing_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/host_error.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace pmhost {

namespace fs = std::filesystem;

namespace {

long processId()
{
#if defined(_WIN32)
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(getpid());
#endif
}

} // namespace

ReplacingFile::ReplacingFile(fs::path target) : target_(std::move(target))
{
    static std::atomic<unsigned> counter{0};
    fs::path name = ".";
    name += target_.filename();
    name += ".partial-" + std::to_string(processId()) + "-" + std::to_string(counter++);
    temporary_ = target_.parent_path() / name;
}

ReplacingFile::~ReplacingFile()
{
    if (!committed_) {
        std::error_code ec;
        fs::remove(temporary_, ec);
    }
}

void ReplacingFile::commit()
{
#if defined(_WIN32)
    const bool renamed = MoveFileExW(temporary_.wstring().c_str(), target_.wstring().c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    const std::string cause = renamed ? "" : "error " + std::to_string(GetLastError());
#else
    const bool renamed = std::rename(temporary_.c_str(), target_.c_str()) == 0;
    const std::string cause = renamed ? "" : std::strerror(errno);
#endif
    if (!renamed)
        throw HostError(target_.string() + ": cannot put the finished file in place (" + cause + ")");
    committed_ = true;
}

void writeFileWhole(const fs::path& target, std::string_view bytes, const std::string& what)
{
    ReplacingFile file(target);
#if defined(_WIN32)
    std::FILE* out = _wfopen(file.temporary().wstring().c_str(), L"wb");
#else
    std::FILE* out = std::fopen(file.temporary().c_str(), "wb");
#endif
    if (!out)
        throw HostError(target.string() + ": cannot write " + what + " (" + std::strerror(errno) + ")");
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    const int writeError = errno;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed)
        throw HostError(target.string() + ": cannot write " + what + " (" +
                        std::strerror(written ? errno : writeError) + ")");
    file.commit();
}

} // namespace pmhost
