#pragma once
// The type of audio file a written file becomes, chosen by its name's extension, and the sample
// formats each type holds.

#include <filesystem>
#include <optional>
#include <string>

#include "io/wav_file.h"

namespace pmhost::io {

enum class FileType { Wav, Rf64, W64, Aiff, Caf, Flac, OggVorbis, OggOpus };

// By the extension, case ignored: .wav, .rf64, .w64, .aif or .aiff, .caf, .flac, .ogg (Vorbis),
// .opus (Opus in Ogg). None for any other name.
std::optional<FileType> fileTypeForName(const std::filesystem::path& file);
// "WAV", "FLAC", "Ogg Vorbis", ...
const char* fileTypeName(FileType type);
// The extensions this build writes, as "--help" and refusals list them: ".wav, .flac, ...".
std::string writableExtensions();

// Whether the type stores samples in one of the sample formats (the lossy codecs take floats
// and keep none of them).
bool keepsSampleFormat(FileType type);
// The type's sizes are 32-bit (WAV, AIFF): a file holds at most 4 GiB.
bool sizeLimited(FileType type);
// The format a file of `type` is written in when `wanted` is asked for and the type holds it;
// otherwise the nearest it holds (FLAC: pcm24 for float32).
SampleFormat nearestHeldFormat(FileType type, SampleFormat wanted);

// Why `file` cannot be written in `format` by this build (an unknown extension, a type this
// build lacks, a format the type does not hold), or empty when it can.
std::string writeProblem(const std::filesystem::path& file, SampleFormat format);

// libsndfile's format code for `type` in `format` (SF_FORMAT_*).
int sndfileFormat(FileType type, SampleFormat format);

} // namespace pmhost::io
