/*
 * Builds the temporary name in the target's folder from a dot, the target's file name,
 * ".partial-", the PID and 64 random bits as 16 hex digits: /d/a.bin and PID 42 give
 * /d/.a.bin.partial-42-XXXXXXXXXXXXXXXX.
 */
#include "core/temporary_file.h"

#include <cinttypes>
#include <random>
#include <string>

namespace pmhost {

std::filesystem::path temporaryNameBeside(const std::filesystem::path& target, long processId)
{
    static std::random_device device;
    const uint64_t random = (uint64_t{device()} << 32) ^ device();
    char tail[48];
    std::snprintf(tail, sizeof tail, ".partial-%ld-%016" PRIx64, processId, random);
    std::filesystem::path name = ".";
    name += target.filename();
    name += tail;
    return target.parent_path() / name;
}

} // namespace pmhost
