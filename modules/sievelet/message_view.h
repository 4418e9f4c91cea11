#pragma once

#include <cstdint>

namespace pmi::midi {

// Non-owning view of one MIDI message or one Universal MIDI Packet.
//
// Passed by value; it never owns or frees its bytes. Whoever hands a view over
// keeps the bytes alive for as long as the call that receives the view lasts.
// A MIDI handler that gets a byte pointer and a 32-bit count builds one with
// `message_view{bytes, count}`; the count widens to 64 bits.
struct message_view {
    const std::uint8_t* data = nullptr; // first byte of the message
    std::int64_t size = 0;              // number of bytes
};

} // namespace pmi::midi
