#pragma once
// Keeps the WAV files of a live take readable however the run ends. The writer fills in its
// header's sizes only when it closes the file; a take that ends otherwise (SIGKILL, a crash)
// would say 0 frames. For each file this keeps a descriptor of its own and rewrites the sizes
// in the header (RIFF, data and, where there is one, fact) from the file's length:
// - refresh() on the main thread, about once a second while recording (a few system calls per
//   file), so that a SIGKILL leaves files whose headers cover the take up to the last refresh;
// - finishNow() from a fatal-signal handler: async-signal-safe (fstat, pwrite; on Windows, from
//   the unhandled-exception filter: GetFileSizeEx, WriteFile), so that a crash leaves headers
//   that cover everything written.
// Only whole frames count: a frame cut short by the end is left outside the data chunk.
//
// Threads: add() and refresh() on the main thread; finishNow() on any thread, from a signal
// handler too. Ownership: the descriptors are closed on destruction.

#include <cstdint>
#include <filesystem>
#include <vector>

namespace pmhost {

class TakeHeaders {
public:
    TakeHeaders() = default;
    ~TakeHeaders();
    TakeHeaders(const TakeHeaders&) = delete;
    TakeHeaders& operator=(const TakeHeaders&) = delete;

    // Watches `file`, a WAV file whose writer has written its header (any sample format and
    // number of channels: a frame is the format chunk's block alignment). False (and the file
    // is not watched) when its header is not one this reads.
    bool add(const std::filesystem::path& file);
    // Rewrites the sizes of every file from its length now.
    void refresh() const noexcept;
    // The same, async-signal-safe: for the files of the live run in progress. False when no
    // run records.
    static bool finishNow() noexcept;

private:
    struct File {
        intptr_t descriptor = -1; // a file descriptor (Windows: a file handle)
        int64_t dataStart = 0;   // first byte of the samples
        int64_t dataSize = 0;    // where the data chunk's size lies
        int64_t factFrames = -1; // where the fact chunk's frame count lies, if there is one
        int32_t frameBytes = 4;    // the format's block alignment
    };
    static void patch(const File& f) noexcept;

    std::vector<File> files_;
};

} // namespace pmhost
