#pragma once

// A reader of Standard MIDI Files (formats 0 and 1): the messages a host passes to a module,
// each at its time in seconds, with the tempo map applied.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace pmhost::io {

// The messages a file may hold (and a patch, its timed events and files together): each is
// held while the patch runs, some 200 bytes with the log's share.
inline constexpr size_t kMaxMidiFileEvents = size_t(1) << 20;

struct MidiFileEvent {
    double seconds = 0;
    int32_t track = 0;
    std::vector<uint8_t> bytes; // one whole message: channel voice, or system exclusive F0 ... F7
};

struct MidiFile {
    int32_t format = 0;
    int32_t tracks = 0;
    int32_t division = 0;              // the header's division word as written
    std::vector<MidiFileEvent> events; // by time; ties keep track, then file order
};

// Reads the bytes of a file; `name` is used in the messages. Throws HostError naming the file,
// the byte offset and what is wrong.
MidiFile parseMidiFile(std::span<const uint8_t> data, const std::string& name);

// Reads a file from disk. Throws HostError.
MidiFile readMidiFile(const std::filesystem::path& file);

} // namespace pmhost::io
