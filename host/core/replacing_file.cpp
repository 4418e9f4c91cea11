#include "core/replacing_file.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/host_error.h"
#include "core/temporary_files.h"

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

fs::path temporaryNameFor(const fs::path& target)
{
    static std::atomic<unsigned> counter{0};
    fs::path name = ".";
    name += target.filename();
    name += ".partial-" + std::to_string(processId()) + "-" + std::to_string(counter++);
    return target.parent_path() / name;
}

void putInPlace(const fs::path& temporary, const fs::path& target)
{
#if defined(_WIN32)
    const bool renamed = MoveFileExW(temporary.wstring().c_str(), target.wstring().c_str(),
                                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    const std::string cause = renamed ? "" : "error " + std::to_string(GetLastError());
#else
    const bool renamed = std::rename(temporary.c_str(), target.c_str()) == 0;
    const std::string cause = renamed ? "" : std::strerror(errno);
#endif
    if (!renamed)
        throw HostError(target.string() + ": cannot put the finished file in place (" + cause + ")");
}

ReplacingFile::ReplacingFile(fs::path target)
    : target_(std::move(target)), temporary_(temporaryNameFor(target_)), ticket_(rememberTemporary(temporary_))
{
}

ReplacingFile::~ReplacingFile()
{
    if (!committed_) {
        std::error_code ec;
        fs::remove(temporary_, ec);
    }
    forgetTemporary(ticket_);
}

void ReplacingFile::commit()
{
    putInPlace(temporary_, target_);
    committed_ = true;
    forgetTemporary(std::exchange(ticket_, -1));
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
