/*
 * Maps file names to audio file types and types to libsndfile format codes. The kTypes table ties
 * each type to its extensions and display name and is searched in order by the lookups.
 * writeProblem chains the extension lookup, a check that asks libsndfile whether this build writes
 * the type, and the FLAC format rule, returning the first problem or an empty string.
 */
#include "io/audio_file_type.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <sndfile.h>

namespace pmhost::io {

namespace {

struct TypeEntry {
    FileType type;
    const char* extension;
    const char* name;
};

// AIFF has two entries so that both extensions map to it; fileTypeName stops at the first,
// writableExtensions lists both. The size 9 must match the entries.
constexpr std::array<TypeEntry, 9> kTypes{{
    {FileType::Wav, ".wav", "WAV"},
    {FileType::Rf64, ".rf64", "RF64"},
    {FileType::W64, ".w64", "Wave64"},
    {FileType::Aiff, ".aiff", "AIFF"},
    {FileType::Aiff, ".aif", "AIFF"},
    {FileType::Caf, ".caf", "CAF"},
    {FileType::Flac, ".flac", "FLAC"},
    {FileType::OggVorbis, ".ogg", "Ogg Vorbis"},
    {FileType::OggOpus, ".opus", "Ogg Opus"},
}};

// Vorbis and Opus share the Ogg container; sndfileFormat adds the codec.
int majorFormat(FileType type)
{
    switch (type) {
    case FileType::Wav: return SF_FORMAT_WAV;
    case FileType::Rf64: return SF_FORMAT_RF64;
    case FileType::W64: return SF_FORMAT_W64;
    case FileType::Aiff: return SF_FORMAT_AIFF;
    case FileType::Caf: return SF_FORMAT_CAF;
    case FileType::Flac: return SF_FORMAT_FLAC;
    case FileType::OggVorbis:
    case FileType::OggOpus: return SF_FORMAT_OGG;
    }
    // Reached only for a value outside the enum.
    return SF_FORMAT_WAV;
}

// Whether libsndfile, as built, writes the type (the codecs are optional in its build).
bool buildWrites(FileType type)
{
    SF_INFO info{};
    // sf_format_check judges the format code against this header without opening any file, so the
    // answer reflects which codecs this build of libsndfile has.
    info.samplerate = 48000;
    info.channels = 1;
    info.format = sndfileFormat(type, nearestHeldFormat(type, SampleFormat::Pcm24));
    return sf_format_check(&info) != 0;
}

} // namespace

std::optional<FileType> fileTypeForName(const std::filesystem::path& file)
{
    // Lowercased byte by byte and compared whole, so "Take.FLAC" gives ".flac" and Flac, while
    // "a.wav.bak" gives ".bak" and none.
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const TypeEntry& t : kTypes)
        if (extension == t.extension)
            return t.type;
    return std::nullopt;
}

const char* fileTypeName(FileType type)
{
    for (const TypeEntry& t : kTypes)
        if (t.type == type)
            return t.name;
    // Every enum value has a table entry, so this is reached only for a value outside the enum.
    return "WAV";
}

std::string writableExtensions()
{
    std::string list;
    for (const TypeEntry& t : kTypes)
        if (buildWrites(t.type))
            list += (list.empty() ? "" : ", ") + std::string(t.extension);
    return list;
}

bool keepsSampleFormat(FileType type)
{
    return type != FileType::OggVorbis && type != FileType::OggOpus;
}

bool sizeLimited(FileType type)
{
    return type == FileType::Wav || type == FileType::Aiff;
}

SampleFormat nearestHeldFormat(FileType type, SampleFormat wanted)
{
    // Only FLAC with float32 is narrowed; pcm16 and pcm24 pass through unchanged.
    if (type == FileType::Flac && wanted == SampleFormat::Float32)
        return SampleFormat::Pcm24;
    return wanted;
}

int sndfileFormat(FileType type, SampleFormat format)
{
    // The lossy types ignore `format` and take their codec alone.
    if (type == FileType::OggVorbis)
        return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    if (type == FileType::OggOpus)
        return SF_FORMAT_OGG | SF_FORMAT_OPUS;
    // Any format other than pcm16 or pcm24 becomes float.
    const int sub = format == SampleFormat::Pcm16 ? SF_FORMAT_PCM_16
                    : format == SampleFormat::Pcm24 ? SF_FORMAT_PCM_24
                                                    : SF_FORMAT_FLOAT;
    return majorFormat(type) | sub;
}

std::string writeProblem(const std::filesystem::path& file, SampleFormat format)
{
    const std::optional<FileType> type = fileTypeForName(file);
    const std::string extension = file.extension().string();
    // For "out.mp3" the message starts "\".mp3\" is not a type of audio file pmhost writes" and
    // then lists the extensions this build writes.
    if (!type)
        return (extension.empty() ? std::string("a name with no extension")
                                  : "\"" + extension + "\" is not a type of audio file pmhost writes") +
               ": the extension chooses the type (" + writableExtensions() + ")";
    if (!buildWrites(*type))
        return std::string("this build cannot write ") + fileTypeName(*type) + " files (it writes " +
               writableExtensions() + ")";
    // Checked last: only a known type this build writes reaches the format rule.
    if (nearestHeldFormat(*type, format) != format)
        return std::string(fileTypeName(*type)) + " holds pcm16 or pcm24, not " + sampleFormatName(format);
    return {};
}

} // namespace pmhost::io
