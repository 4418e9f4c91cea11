#include "midi_to_ump.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

namespace pmi::midi {

namespace {

constexpr std::uint8_t kChannelVoice2 = 0x40;  // message type 4, group 0
constexpr std::uint8_t kSysEx7 = 0x30;         // message type 3, group 0
constexpr int kPacketBytes = 8;
constexpr int kSysExChunkBytes = 6;

// System-exclusive chunk statuses.
constexpr std::uint8_t kSysExComplete = 0x0;
constexpr std::uint8_t kSysExStart = 0x1;
constexpr std::uint8_t kSysExContinue = 0x2;
constexpr std::uint8_t kSysExEnd = 0x3;

// Controller numbers with a meaning of their own.
constexpr std::uint8_t kDataEntryMsb = 6;
constexpr std::uint8_t kDataEntryLsb = 38;
constexpr std::uint8_t kAssignableLsb = 98;
constexpr std::uint8_t kAssignableMsb = 99;
constexpr std::uint8_t kRegisteredLsb = 100;
constexpr std::uint8_t kRegisteredMsb = 101;

// Scale factors, as the nearest single-precision values.
constexpr float kVelocityScale = 516.0236206f;    // 65535 / 127
constexpr float kSevenBitScale = 8454660.0f;      // 2^30 / 127
constexpr float kBendScale = 6.1042607e-05f;      // 1 / 16382
constexpr float kFullScale30 = 1073741824.0f;     // 2^30

// A packet is assembled as one 64-bit word whose byte k (bits 8k to 8k + 7) is byte k of the
// packet, and stored with one write (see storeWord).
using PacketWord = std::uint64_t;

// Bytes 4 to 7 of a packet holding `value` most significant byte first.
constexpr PacketWord lowWordHighFirst(std::uint32_t value) noexcept
{
    const std::uint32_t swapped = (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) |
                                  (value << 24);
    return PacketWord{swapped} << 32;
}

// Bytes 0 and 1 of a channel-voice packet: message type 4, group 0; status and channel.
constexpr PacketWord channelVoiceHead(std::uint8_t statusByte) noexcept
{
    return PacketWord{kChannelVoice2} | (PacketWord{statusByte} << 8);
}

void storeWord(std::uint8_t (&packet)[kPacketBytes], PacketWord word) noexcept
{
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(packet, &word, sizeof(word));
    } else {
        for (int k = 0; k < kPacketBytes; ++k)
            packet[k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
}

// Products on the 0 to 2^30 scale are converted to unsigned 32 bits: even a
// stray data byte of 0xFF stays below 2^32 (about 2.16e9 at most), so the
// conversion is always defined, and widen30To32 saturates anything past 2^30.
std::uint32_t sevenBitTo32(std::uint8_t value) noexcept
{
    return widen30To32(static_cast<std::uint32_t>(static_cast<float>(value) * kSevenBitScale));
}

std::uint32_t bendTo32(std::uint8_t lsb, std::uint8_t msb) noexcept
{
    const int centred = (static_cast<int>(msb) - 64) * 128 + static_cast<int>(lsb);
    float position = static_cast<float>(centred) * kBendScale + 0.5f;
    if (position < 0.0f)
        position = 0.0f;
    return widen30To32(static_cast<std::uint32_t>(position * kFullScale30));
}

// Number of data bytes that follow a channel status nibble (0x8-0xE).
// Every byte's conversion, computed once when the module loads by the very functions the
// tables stand for (any byte, not only 0-127: a malformed data byte converts as they say).
template <typename T, typename Convert>
std::array<T, 256> tableOf(Convert convert) noexcept
{
    std::array<T, 256> table{};
    for (int byte = 0; byte < 256; ++byte)
        table[static_cast<std::size_t>(byte)] = convert(static_cast<std::uint8_t>(byte));
    return table;
}

// Bytes 4 and 5 of a note packet (the 16-bit velocity, high byte first), and bytes 4 to 7 of a
// packet carrying a 7-bit value widened to 32 bits.
const std::array<PacketWord, 256> kVelocityBytes = tableOf<PacketWord>([](std::uint8_t byte) {
    const std::uint16_t velocity = velocity7To16(byte);
    return (static_cast<PacketWord>(velocity >> 8) << 32) | (static_cast<PacketWord>(velocity & 0xFF) << 40);
});
const std::array<PacketWord, 256> kSevenBitBytes =
    tableOf<PacketWord>([](std::uint8_t byte) { return lowWordHighFirst(sevenBitTo32(byte)); });

// Byte 4 of a program change packet: the program number, masked to 7 bits (option flags 0,
// so no bank is marked valid).
const std::array<PacketWord, 256> kProgramBytes =
    tableOf<PacketWord>([](std::uint8_t byte) { return PacketWord{byte & 0x7Fu} << 32; });

// How a channel message becomes a packet, by status nibble (0x8-0xE, indexed from 0x8): its
// size (status byte and two data bytes, one for program change and channel pressure), which
// data byte is the value, whether byte 2 of the packet takes the first data byte (note or
// controller number), and the table that turns the value into bytes 4 to 7. Pitch bend has
// no table: its value spans both data bytes.
struct ChannelMessageShape {
    std::int64_t bytes;
    int valueAt;
    PacketWord keyMask;
    const PacketWord* lowBytes;
};

const ChannelMessageShape kChannelMessageShapes[7] = {
    {3, 2, 0xFF, kVelocityBytes.data()},  // 0x8 note-off
    {3, 2, 0xFF, kVelocityBytes.data()},  // 0x9 note-on
    {3, 2, 0xFF, kSevenBitBytes.data()},  // 0xA polyphonic pressure
    {3, 2, 0xFF, kSevenBitBytes.data()},  // 0xB control change
    {2, 1, 0x00, kProgramBytes.data()},   // 0xC program change
    {2, 1, 0x00, kSevenBitBytes.data()},  // 0xD channel pressure
    {3, 2, 0x00, nullptr},                // 0xE pitch bend
};

// upscaleBits(value, 14, 32) with the repeat loop written out: the 13 bits below the top one go
// in once shifted up by 5 and once shifted down by 8. The same for any 16-bit value, so also
// for a data-entry value that took a stray byte above 127.
std::uint32_t upscale14To32(std::uint32_t value) noexcept
{
    const std::uint32_t shifted = value << 18;
    if (value <= 0x2000u)
        return shifted;
    const std::uint32_t repeat = value & 0x1FFFu;
    return shifted | (repeat << 5) | (repeat >> 8);
}

} // namespace

// ---------------------------------------------------------------------------
// Header and scalings
// ---------------------------------------------------------------------------

std::uint16_t velocity7To16(std::uint8_t velocity) noexcept
{
    const float scaled = static_cast<float>(velocity) * kVelocityScale;
    if (scaled >= 65535.0f)
        return 0xFFFF;
    return static_cast<std::uint16_t>(scaled);
}

std::uint32_t widen30To32(std::uint32_t value) noexcept
{
    if (value > 0x3FFFFFFFu)
        value = 0x3FFFFFFFu;
    return (value << 2) | (value & 3u);
}

std::uint32_t upscaleBits(std::uint32_t value, int sourceBits, int destinationBits) noexcept
{
    const int scale = destinationBits - sourceBits;
    std::uint32_t shifted = value << scale;
    const std::uint32_t centre = 1u << (sourceBits - 1);
    if (value <= centre)
        return shifted;

    // Above the centre, repeat the bits below the top one into the new low
    // bits so that the maximum maps to all ones.
    const int repeatBits = sourceBits - 1;
    std::uint32_t repeat = value & (centre - 1u);
    if (scale > repeatBits)
        repeat <<= (scale - repeatBits);
    else
        repeat >>= (repeatBits - scale);
    while (repeat != 0) {
        shifted |= repeat;
        repeat >>= repeatBits;
    }
    return shifted;
}

// ---------------------------------------------------------------------------
// Converter
// ---------------------------------------------------------------------------

namespace {

// The receiver of a converter built with an empty one: packets go nowhere.
void dropPacket(void*, message_view, std::int32_t) noexcept {}

} // namespace

MidiToUmpConverter::MidiToUmpConverter(PacketReceiver receiver_) noexcept
    : receiver(receiver_.function ? receiver_ : PacketReceiver{&dropPacket, nullptr})
{
    for (int channel = 0; channel < kChannels; ++channel) {
        registeredParam[channel] = kNoParameter;
        assignableParam[channel] = kNoParameter;
        dataEntry[channel] = 0;
    }
}

void MidiToUmpConverter::deliver(message_view packet, std::int32_t timestamp) const noexcept
{
    receiver.function(receiver.context, packet, timestamp);
}

void MidiToUmpConverter::deliverWord(std::uint64_t word, std::int32_t timestamp) const noexcept
{
    std::uint8_t packet[kPacketBytes];
    storeWord(packet, word);
    receiver.function(receiver.context, message_view{packet, kPacketBytes}, timestamp);
}

void MidiToUmpConverter::processMessage(message_view message, std::int32_t timestamp) noexcept
{
    if (message.data == nullptr || message.size < 1)
        return;
    const std::uint8_t* in = message.data;
    const std::uint8_t status = in[0];

    if (status < 0x80) {
        // Already a packet: the first byte of a MIDI 1.0 message is a status byte (0x80 or
        // above), while message types 0x0-0x5 start at most at 0x5F. Anything else is data
        // bytes without a status byte.
        if (status <= 0x5F && message.size >= 4)
            deliver(message, timestamp);
        return;
    }
    if (status >= 0xF0) {
        if (status == 0xF0)
            systemExclusive(message, timestamp);
        return; // other system messages have no translation
    }

    const unsigned index = (status >> 4u) - 0x8u; // status nibble 0x8-0xE
    const ChannelMessageShape& shape = kChannelMessageShapes[index];
    if (message.size < shape.bytes)
        return; // truncated

    const std::uint8_t first = in[1];
    const std::uint8_t value = in[shape.valueAt];
    if (status >= 0xE0) {
        deliverWord(channelVoiceHead(status) | lowWordHighFirst(bendTo32(first, value)), timestamp);
        return;
    }
    if ((status & 0xF0) == 0xB0 &&
        (first == kDataEntryMsb || first == kDataEntryLsb ||
         static_cast<unsigned>(first - kAssignableLsb) <= kRegisteredMsb - kAssignableLsb)) {
        controlChange(status & 0x0F, first, value, timestamp);
        return;
    }
    // A note-on with velocity 0 is a note-off.
    const unsigned noteOff = ((status & 0xF0) == 0x90 && value == 0) ? 0x10u : 0u;
    const PacketWord word = channelVoiceHead(static_cast<std::uint8_t>(status - noteOff)) |
                            ((PacketWord{first} & shape.keyMask) << 16) | shape.lowBytes[value];
    deliverWord(word, timestamp);
}

void MidiToUmpConverter::controlChange(std::uint8_t channel, std::uint8_t controller,
                                       std::uint8_t value, std::int32_t timestamp) noexcept
{
    std::uint16_t& registered = registeredParam[channel];
    std::uint16_t& assignable = assignableParam[channel];
    std::uint16_t& entry = dataEntry[channel];

    // Parameter selection (98-101): no packet. The odd controllers write the MSB, the even ones
    // the LSB; 100 and 101 select a registered parameter, 98 and 99 an assignable one, and
    // either clears the other kind. A number that was "none" keeps 0x7F in the half that this
    // controller does not write.
    static_assert(kAssignableMsb == kAssignableLsb + 1 && kRegisteredLsb == kAssignableMsb + 1 &&
                      kRegisteredMsb == kRegisteredLsb + 1 && (kRegisteredMsb & 1) && (kAssignableMsb & 1),
                  "the selecting controllers are 98 to 101, the MSB ones odd");
    if (controller >= kAssignableLsb) {
        const bool isRegistered = controller >= kRegisteredLsb;
        std::uint16_t& selected = isRegistered ? registered : assignable;
        std::uint16_t& cleared = isRegistered ? assignable : registered;
        selected = (controller & 1) ? static_cast<std::uint16_t>((value << 7) | (selected & 0x7F))
                                    : static_cast<std::uint16_t>((selected & 0x3F80) + value);
        cleared = kNoParameter;
        return;
    }

    // Data entry (controllers 6 and 38, the only others that come here).
    if (controller == kDataEntryMsb)
        entry = static_cast<std::uint16_t>((value << 7) | (entry & 0x7F));
    else
        entry = static_cast<std::uint16_t>((entry & 0x3F80) + value);

    // Registered controller when one is selected, assignable otherwise. With
    // nothing selected at all, the packet carries the all-ones parameter number
    // 0x7F/0x7F. Selections and the data-entry value stay, so further data
    // entry goes to the same parameter.
    std::uint16_t number = 0x3FFF;
    std::uint8_t kind = 0x3;
    if (registered != kNoParameter) {
        number = registered;
        kind = 0x2;
    } else if (assignable != kNoParameter) {
        number = assignable;
    }
    const PacketWord word = channelVoiceHead(static_cast<std::uint8_t>((kind << 4) | channel)) |
                            (PacketWord{static_cast<std::uint8_t>(number >> 7)} << 16) |
                            (PacketWord{static_cast<std::uint8_t>(number & 0x7F)} << 24) |
                            lowWordHighFirst(upscale14To32(entry));
    deliverWord(word, timestamp);
}

void MidiToUmpConverter::systemExclusive(message_view message, std::int32_t timestamp) const noexcept
{
    // Payload: everything between the 0xF0 and the last byte, which is taken
    // to be the end-of-exclusive byte whatever its value.
    const std::uint8_t* payload = message.data + 1;
    std::int64_t left = message.size - 2;
    bool first = true;
    while (left > 0) {
        const int count = left > kSysExChunkBytes ? kSysExChunkBytes : static_cast<int>(left);
        const bool last = left <= kSysExChunkBytes;
        const std::uint8_t chunkStatus = first ? (last ? kSysExComplete : kSysExStart)
                                               : (last ? kSysExEnd : kSysExContinue);

        std::uint8_t packet[kPacketBytes] = {kSysEx7, static_cast<std::uint8_t>((chunkStatus << 4) | count)};
        std::memcpy(packet + 2, payload, static_cast<std::size_t>(count));
        deliver(message_view{packet, kPacketBytes}, timestamp);

        payload += count;
        left -= count;
        first = false;
    }
}

} // namespace pmi::midi
