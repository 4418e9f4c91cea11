#pragma once

// MIDI 1.0 byte messages to Universal MIDI Packets.
//
// The converter turns channel-voice messages into 8-byte MIDI 2.0 channel-voice
// packets (message type 4, group 0) and system-exclusive messages into 7-bit
// system-exclusive data packets (message type 3, group 0). Packets are handled
// as bytes in the order in which their 32-bit words are drawn: most
// significant byte first.

#include <cstdint>

#include "message_view.h"

namespace pmi::midi {

// ---------------------------------------------------------------------------
// Receiving packets
//
// The receiver is a plain function pointer plus an opaque context pointer, so
// handing a packet over costs one indirect call and never allocates. Bind a
// member function with `bindReceiver`:
//
//     MidiToUmpConverter converter{bindReceiver<&MyProcessor::onPacket>(*this)};
//
// The receiver is called synchronously from inside `processMessage`, on the
// caller's thread. The packet view points into storage local to that call:
// copy whatever you want to keep. Receivers must not throw (the converter is
// noexcept, so an escaping exception terminates the program).
// ---------------------------------------------------------------------------

using PacketReceiverFn = void (*)(void* context, message_view packet, std::int32_t timestamp);

struct PacketReceiver {
    PacketReceiverFn function = nullptr;
    void* context = nullptr;
};

// Receiver that calls `(object.*Method)(packet, timestamp)`. The object must
// outlive every converter that holds the receiver.
template <auto Method, class Object>
PacketReceiver bindReceiver(Object& object) noexcept
{
    return PacketReceiver{
        [](void* context, message_view packet, std::int32_t timestamp) {
            (static_cast<Object*>(context)->*Method)(packet, timestamp);
        },
        &object};
}

// ---------------------------------------------------------------------------
// Packet header
// ---------------------------------------------------------------------------

inline constexpr std::uint8_t kInvalidMessageType = 0xFF;

struct UmpHeader {
    // High nibble of byte 0, or kInvalidMessageType when the packet's size is
    // not the size its message type requires.
    std::uint8_t messageType = kInvalidMessageType;
    // Low nibble of byte 1; read only for a valid packet of message type 4
    // (MIDI 2.0 channel voice), 0 otherwise.
    std::uint8_t channel = 0;
};

// Size in bytes of a packet of the given message type (0x0-0xF): 4, 8, 12 or
// 16. Returns 0 for values above 0xF, which are not message types.
inline int umpSizeInBytes(std::uint8_t messageType) noexcept
{
    static constexpr std::uint8_t sizes[16] = {
        4, 4, 4, 8, 8, 16, 4, 4, 8, 8, 8, 12, 12, 16, 16, 16,
    };
    return messageType < 16 ? sizes[messageType] : 0;
}

// Checks the packet's size against its message type and reads its channel.
// Never reads past the end of the view; an empty view is invalid. Inline: a
// receiver calls it for every packet.
inline UmpHeader decodeUmpHeader(message_view packet) noexcept
{
    UmpHeader header;
    if (packet.data == nullptr || packet.size < 1)
        return header;
    const std::uint8_t type = packet.data[0] >> 4;
    if (umpSizeInBytes(type) != packet.size)
        return header;
    header.messageType = type;
    if (type == 4)
        header.channel = packet.data[1] & 0x0F; // size is 8 here
    return header;
}

// ---------------------------------------------------------------------------
// Value scalings
// ---------------------------------------------------------------------------

// 7-bit velocity to 16 bits: 0 -> 0, 64 -> 0x8101, 127 -> 0xFFFF. A stray byte
// above 127 saturates at 0xFFFF.
std::uint16_t velocity7To16(std::uint8_t velocity) noexcept;

// Value on the scale 0 to 2^30 to 32 bits. Anything above 0x3FFFFFFF counts as
// 0x3FFFFFFF, so both 2^30 and 0x3FFFFFFF give 0xFFFFFFFF.
std::uint32_t widen30To32(std::uint32_t value) noexcept;

// Min-centre-max bit-repeat upscaling of a sourceBits-wide value to
// destinationBits. Requires 1 <= sourceBits <= destinationBits <= 32.
std::uint32_t upscaleBits(std::uint32_t value, int sourceBits, int destinationBits) noexcept;

// ---------------------------------------------------------------------------
// Converter
// ---------------------------------------------------------------------------

class MidiToUmpConverter {
public:
    // The receiver should not be empty. A converter with an empty receiver
    // still tracks parameter selections and data entry but drops its packets.
    explicit MidiToUmpConverter(PacketReceiver receiver) noexcept;

    // Translates one incoming message and calls the receiver zero or more
    // times, once per packet, with `timestamp` unchanged.
    //
    // Real-time safe: allocates nothing, takes no locks and throws nothing.
    // Each packet is built in a buffer local to the call. Nothing is read past
    // the end of `message`; empty messages, and messages shorter than their
    // status byte requires, are ignored.
    void processMessage(message_view message, std::int32_t timestamp) noexcept;

private:
    static constexpr int kChannels = 16;
    static constexpr std::uint16_t kNoParameter = 0xFFFF;

    void deliver(message_view packet, std::int32_t timestamp) const noexcept;
    // Delivers the packet whose byte k is bits 8k to 8k + 7 of `word`.
    void deliverWord(std::uint64_t word, std::int32_t timestamp) const noexcept;
    // The rarer paths stay out of line, so that the common one saves no registers.
    [[gnu::noinline]] void controlChange(std::uint8_t channel, std::uint8_t controller, std::uint8_t value,
                                         std::int32_t timestamp) noexcept;
    [[gnu::noinline]] void systemExclusive(message_view message, std::int32_t timestamp) const noexcept;

    PacketReceiver receiver;
    // Parameter number selected per channel: MSB controller value in bits
    // 7-13, LSB controller value in bits 0-6; kNoParameter when none is
    // selected. Selecting one kind on a channel clears the other kind there.
    std::uint16_t registeredParam[kChannels];
    std::uint16_t assignableParam[kChannels];
    // Data-entry value per channel: controller 6 in bits 7-13, controller 38
    // in bits 0-6.
    std::uint16_t dataEntry[kChannels];
};

} // namespace pmi::midi
