// Fuzz target: any bytes as a Standard MIDI File. The reader must either return messages in time
// order, each a whole channel-voice or system-exclusive message, or throw HostError naming the file.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "core/host_error.h"
#include "io/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const pmhost::io::MidiFile file = pmhost::io::parseMidiFile(std::span(data, size), "fuzz.mid");
        double last = 0;
        for (const auto& e : file.events) {
            if (!(e.seconds >= last) || e.track < 0 || e.track >= file.tracks || e.bytes.empty())
                std::abort();
            last = e.seconds;
            const uint8_t status = e.bytes[0];
            if (status == 0xF0) {
                if (e.bytes.back() != 0xF7)
                    std::abort();
            } else if (status < 0x80 || status > 0xEF ||
                       e.bytes.size() != ((status & 0xE0) == 0xC0 ? 2u : 3u)) {
                std::abort();
            }
        }
    } catch (const pmhost::HostError& e) {
        if (std::strncmp(e.what(), "fuzz.mid: ", 10) != 0)
            std::abort();
    }
    return 0;
}
