#pragma once
// The channels and sample rates an audio file may have, read or written: beyond these a file
// is a mistake or an attack rather than audio.

#include <cstdint>

namespace pmhost::io {

inline constexpr int32_t kMaxFileChannels = 256;
inline constexpr int32_t kMaxFileSampleRate = 1536000;

} // namespace pmhost::io
