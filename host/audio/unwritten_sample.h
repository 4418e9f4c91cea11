#pragma once
// The sample a checking host writes into an output buffer before each process call, and past
// the end of the block, to tell what the processor wrote from what it left: a signalling NaN
// whose payload no arithmetic produces (any operation on a NaN quiets it, and a processor
// that copies its own output back reads it from a buffer it did not fill).

#include <cstdint>
#include <cstring>

namespace pmhost {

inline constexpr uint32_t kUnwrittenSampleBits = 0x7FA5A5A5u;

inline float unwrittenSample()
{
    float s;
    std::memcpy(&s, &kUnwrittenSampleBits, sizeof s);
    return s;
}

inline bool isUnwritten(float sample)
{
    uint32_t bits;
    std::memcpy(&bits, &sample, sizeof bits);
    return bits == kUnwrittenSampleBits;
}

} // namespace pmhost
