#pragma once
// Limits of an offline run and its progress report, shared by the commands that run
// processors block by block.

#include <chrono>
#include <cstdint>
#include <ostream>

namespace pmhost {

// The most samples one run may take: 2^31 - 1, about 12 hours at 48 kHz.
inline constexpr int64_t kMaxRunFrames = 2147483647;
// Block sizes and sample rates a run accepts.
inline constexpr int32_t kMaxBlockSize = 65536;
inline constexpr int32_t kMinSampleRate = 1000;
inline constexpr int32_t kMaxSampleRate = 768000;

// Throws HostError saying which value is outside which limit.
void checkRunBounds(int64_t frames, int32_t blockSize, int32_t sampleRate);

// Reports how far a long run has come: a line to `out` once every `interval`, the first after
// one interval has passed, so short runs print nothing. Null `out`: silent.
class RunProgress {
public:
    RunProgress(int64_t totalFrames, std::ostream* out,
                std::chrono::steady_clock::duration interval = std::chrono::seconds(1));
    // `done` samples of the total have run.
    void update(int64_t done);

private:
    int64_t total_;
    std::ostream* out_;
    std::chrono::steady_clock::duration interval_;
    std::chrono::steady_clock::time_point next_;
};

} // namespace pmhost
