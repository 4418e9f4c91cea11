#include "core/temporary_files.h"

#include <array>
#include <atomic>
#include <cstring>
#include <string>

namespace pmhost {

namespace fs = std::filesystem;

namespace {

using PathChar = fs::path::value_type;
using PathString = fs::path::string_type;

// Slots hold copies of the paths, owned by whoever empties the slot: the thread that forgets
// the file, or the signal handler (which then leaves the copy to the exiting process).
constexpr size_t kSlots = 4096;
std::array<std::atomic<PathChar*>, kSlots> slots{};

PathChar* copyOf(const PathString& text)
{
    auto* copy = new PathChar[text.size() + 1];
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(PathChar));
    return copy;
}

// The PID of a temporary's name ".NAME.partial-PID-TAG", or -1 when the name is not one.
long temporaryOwner(const std::string& name)
{
    if (name.size() < 2 || name[0] != '.')
        return -1;
    const size_t marker = name.rfind(".partial-");
    if (marker == std::string::npos || marker == 0)
        return -1;
    const size_t pidStart = marker + 9;
    const size_t dash = name.find('-', pidStart);
    if (dash == std::string::npos || dash == pidStart || dash + 1 == name.size() || dash - pidStart > 9)
        return -1;
    long pid = 0;
    for (size_t i = pidStart; i < dash; ++i) {
        if (name[i] < '0' || name[i] > '9')
            return -1;
        pid = pid * 10 + (name[i] - '0');
    }
    for (size_t i = dash + 1; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return -1;
    }
    return pid > 0 ? pid : -1;
}

} // namespace

int rememberTemporary(const fs::path& file)
{
    PathChar* copy = copyOf(file.native());
    for (size_t i = 0; i < kSlots; ++i) {
        PathChar* empty = nullptr;
        if (slots[i].compare_exchange_strong(empty, copy))
            return static_cast<int>(i);
    }
    delete[] copy;
    return -1;
}

void forgetTemporary(int ticket)
{
    if (ticket < 0 || static_cast<size_t>(ticket) >= kSlots)
        return;
    // Null when the signal handler took it: the process is ending, the copy goes with it.
    delete[] slots[static_cast<size_t>(ticket)].exchange(nullptr);
}

void removeRememberedTemporaries() noexcept
{
    for (std::atomic<PathChar*>& slot : slots)
        if (PathChar* held = slot.exchange(nullptr))
            removeFileNow(held);
}

std::vector<fs::path> removeStaleTemporaries(const fs::path& folder)
{
    std::vector<fs::path> removed;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        return removed;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const long owner = temporaryOwner(it->path().filename().string());
        if (owner < 0 || processRuns(owner))
            continue;
        std::error_code kind;
        if (!fs::is_regular_file(fs::symlink_status(it->path(), kind)) || kind)
            continue;
        if (fs::remove(it->path(), kind) && !kind)
            removed.push_back(it->path());
    }
    return removed;
}

} // namespace pmhost
