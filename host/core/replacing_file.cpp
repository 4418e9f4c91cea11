/*
 * The constructor creates the temporary file and registers it, the caller writes through stream(),
 * commit() closes and renames it onto the target, and the destructor removes it unless committed.
 * writeFileWhole runs this sequence for one buffer.
 */
#include "core/replacing_file.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/host_error.h"
#include "core/temporary_files.h"

namespace pmhost {

namespace fs = std::filesystem;

ReplacingFile::ReplacingFile(fs::path target)
    : target_(std::move(target)), temporary_(createTemporaryBeside(target_)),
      ticket_(rememberTemporary(temporary_.path))
{
}

ReplacingFile::~ReplacingFile()
{
    closeStream();
    // Also true when commit() threw, so a failed close or rename still removes the temporary file.
    if (!committed_) {
        std::error_code ec;
        fs::remove(temporary_.path, ec);
    }
    forgetTemporary(ticket_);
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
    // With the ticket set to -1, the destructor's forgetTemporary does nothing.
    forgetTemporary(std::exchange(ticket_, -1));
}

void writeFileWhole(const fs::path& target, std::string_view bytes, const std::string& what)
{
    ReplacingFile file(target);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) == bytes.size();
    // Saved before fclose can overwrite errno.
    const int writeError = errno;
    const bool closed = file.closeStream();
    if (!written || !closed)
        throw HostError(target.string() + ": cannot write " + what + " (" +
                        std::strerror(written ? errno : writeError) + ")");
    file.commit();
}

} // namespace pmhost
