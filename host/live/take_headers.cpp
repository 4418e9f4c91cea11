/*
 * Keeps a take's WAV files open so their RIFF, data and fact sizes can be rewritten from each
 * file's current length, also from a signal or console handler through finishNow(). add() reads
 * each header once and keeps the offsets of those fields, so patch() needs only a size query and
 * positioned writes, with no allocation. The take that last added a file is published in
 * `current`.
 */
#include "live/take_headers.h"

#include <atomic>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace pmhost {

namespace {

// The take in progress, for finishNow(). Its files are fixed before the signal handlers that
// read them are installed, and outlive them.
std::atomic<const TakeHeaders*> current{nullptr};

uint32_t little32(const uint8_t* b)
{
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void putLittle32(uint8_t* b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(v >> (8 * i));
}

#if defined(_WIN32)
// The file functions below, on a handle kept as an integer: what pread, pwrite and fstat do.
intptr_t openFile(const std::filesystem::path& file)
{
    // Every sharing mode is granted so this handle does not keep others from reading, writing or
    // deleting the file.
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<intptr_t>(h);
}

void closeFile(intptr_t descriptor)
{
    CloseHandle(reinterpret_cast<HANDLE>(descriptor));
}

int64_t readAt(intptr_t descriptor, uint8_t* bytes, size_t size, int64_t offset)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    return ReadFile(reinterpret_cast<HANDLE>(descriptor), bytes, static_cast<DWORD>(size), &n, &at) ? n : -1;
}

void writeAt(intptr_t descriptor, const uint8_t* bytes, size_t size, int64_t offset)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD n = 0;
    WriteFile(reinterpret_cast<HANDLE>(descriptor), bytes, static_cast<DWORD>(size), &n, &at);
}

int64_t fileSize(intptr_t descriptor)
{
    LARGE_INTEGER size{};
    return GetFileSizeEx(reinterpret_cast<HANDLE>(descriptor), &size) ? size.QuadPart : -1;
}
#else
intptr_t openFile(const std::filesystem::path& file)
{
    return open(file.c_str(), O_RDWR | O_CLOEXEC);
}

void closeFile(intptr_t descriptor)
{
    close(static_cast<int>(descriptor));
}

int64_t readAt(intptr_t descriptor, uint8_t* bytes, size_t size, int64_t offset)
{
    return pread(static_cast<int>(descriptor), bytes, size, offset);
}

void writeAt(intptr_t descriptor, const uint8_t* bytes, size_t size, int64_t offset)
{
    (void)!pwrite(static_cast<int>(descriptor), bytes, size, offset);
}

int64_t fileSize(intptr_t descriptor)
{
    struct stat s {};
    return fstat(static_cast<int>(descriptor), &s) == 0 ? s.st_size : -1;
}
#endif

} // namespace

TakeHeaders::~TakeHeaders()
{
    const TakeHeaders* self = this;
    // Clears `current` only if it still points here, so destroying an older take does not hide a
    // newer one from finishNow().
    current.compare_exchange_strong(self, nullptr);
    for (const File& f : files_)
        closeFile(f.descriptor);
}

bool TakeHeaders::add(const std::filesystem::path& file)
{
    File f;
    f.frameBytes = 0;
    f.descriptor = openFile(file);
    if (f.descriptor < 0)
        return false;
    // RIFF, its size, WAVE, then chunks up to "data".
    uint8_t header[512];
    // Only the first 512 bytes are read; a data chunk that starts later is not found and the file
    // is refused.
    const int64_t n = readAt(f.descriptor, header, sizeof header, 0);
    bool found = n >= 12 && std::memcmp(header, "RIFF", 4) == 0 && std::memcmp(header + 8, "WAVE", 4) == 0;
    // Each chunk is a 4-byte id and a 32-bit little-endian size, padded to an even length; a fmt
    // chunk of size 16 at offset 12 leads to the next chunk at 12 + 8 + 16 = 36.
    for (int64_t at = 12; found && at + 8 <= n;) {
        const uint32_t size = little32(header + at + 4);
        // The format chunk's block alignment: the bytes of one frame, all channels.
        if (std::memcmp(header + at, "fmt ", 4) == 0 && size >= 14 && at + 22 <= n)
            f.frameBytes = header[at + 20] | header[at + 21] << 8;
        // factFrames keeps the offset of the fact chunk's frame count, just after its 8-byte chunk
        // head.
        if (std::memcmp(header + at, "fact", 4) == 0 && size >= 4)
            f.factFrames = at + 8;
        if (std::memcmp(header + at, "data", 4) == 0) {
            // dataSize is the offset of the data chunk's size field, dataStart that of its first
            // sample.
            f.dataSize = at + 4;
            f.dataStart = at + 8;
            break;
        }
        at += 8 + size + (size & 1);
    }
    if (!found || f.dataStart == 0 || f.frameBytes <= 0) {
        closeFile(f.descriptor);
        return false;
    }
    files_.push_back(f);
    current.store(this);
    return true;
}

void TakeHeaders::patch(const File& f) noexcept
{
    const int64_t size = fileSize(f.descriptor);
    if (size < f.dataStart)
        return;
    // Only whole frames count: 44 header bytes and 1003 sample bytes at 4 bytes a frame give 250
    // frames and data 1000.
    const int64_t frames = (size - f.dataStart) / f.frameBytes;
    const int64_t data = frames * f.frameBytes;
    // Past 4 GiB the sizes cannot be said; the writer refuses to go there.
    if (f.dataStart + data > INT64_C(0xFFFFFFFF))
        return;
    uint8_t b[4];
    // The RIFF size at offset 4 counts everything after its own 8 bytes; with the numbers above,
    // 44 + 1000 - 8 = 1036.
    putLittle32(b, static_cast<uint32_t>(f.dataStart + data - 8));
    writeAt(f.descriptor, b, 4, 4);
    putLittle32(b, static_cast<uint32_t>(data));
    writeAt(f.descriptor, b, 4, f.dataSize);
    if (f.factFrames > 0) {
        putLittle32(b, static_cast<uint32_t>(frames));
        writeAt(f.descriptor, b, 4, f.factFrames);
    }
}

void TakeHeaders::refresh() const noexcept
{
    for (const File& f : files_)
        patch(f);
}

// Static, for the handlers: reads `current` and rewrites every file of that take; false when no
// take is published.
bool TakeHeaders::finishNow() noexcept
{
    const TakeHeaders* take = current.load();
    if (take)
        take->refresh();
    return take != nullptr;
}

} // namespace pmhost
