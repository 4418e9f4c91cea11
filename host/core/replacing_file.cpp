#include "core/replacing_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/host_error.h"

namespace pmhost {

namespace fs = std::filesystem;

ReplacingFile::ReplacingFile(fs::path target) : target_(std::move(target)), temporary_(createTemporaryBeside(target_)) {}

ReplacingFile::~ReplacingFile()
{
    closeStream();
    if (!committed_) {
        std::error_code ec;
        fs::remove(temporary_.path, ec);
    }
}

bool ReplacingFile::closeStream()
{
    if (!temporary_.stream)
        return true;
    return std::fclose(std::exchange(temporary_.stream, nullptr)) == 0;
}

void ReplacingFile::commit()
{
    if (!closeStream())
        throw HostError(target_.string() + ": could not be written completely (" + std::strerror(errno) + ")");
    putInPlace(temporary_.path, target_);
    committed_ = true;
}

void writeFileWhole(const fs::path& target, std::string_view bytes, const std::string& what)
{
    ReplacingFile file(target);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) == bytes.size();
    const int writeError = errno;
    const bool closed = file.closeStream();
    if (!written || !closed)
        throw HostError(target.string() + ": cannot write " + what + " (" +
                        std::strerror(written ? errno : writeError) + ")");
    file.commit();
}

} // namespace pmhost
