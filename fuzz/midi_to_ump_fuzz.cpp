// Fuzz target: a stream of MIDI messages through the converter. The input is cut into messages,
// each prefixed by its length byte. A packet handed out is either the message itself, passed
// through whole, or one the converter built, of a size packets have (4, 8, 12 or 16 bytes).

#include <cstdint>
#include <cstdlib>

#include "midi_to_ump.h"

using namespace pmi::midi;

namespace {

struct Check {
    message_view message;
};

void onPacket(void* context, message_view packet, int32_t)
{
    const message_view& message = static_cast<Check*>(context)->message;
    const bool passedThrough = packet.data == message.data;
    if (!packet.data || (passedThrough && packet.size != message.size) ||
        (!passedThrough && (packet.size < 4 || packet.size > 16 || packet.size % 4 != 0)))
        std::abort();
    // Touch every byte, so the sanitizers see any read outside the packet.
    volatile uint8_t sum = 0;
    for (int64_t i = 0; i < packet.size; ++i)
        sum = uint8_t(sum + packet.data[i]);
    const UmpHeader header = decodeUmpHeader(packet);
    (void)header;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Check check;
    MidiToUmpConverter converter(PacketReceiver{&onPacket, &check});
    size_t at = 0;
    while (at < size) {
        const size_t length = data[at++] % 24;
        const size_t take = length < size - at ? length : size - at;
        check.message = message_view{data + at, int64_t(take)};
        converter.processMessage(check.message, int32_t(at));
        at += take;
    }
    return 0;
}
