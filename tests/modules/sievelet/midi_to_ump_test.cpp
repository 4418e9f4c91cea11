/*
 * Tests MidiToUmpConverter, which turns byte-form MIDI messages into packets handed to a bound
 * receiver, along with the header decoder and the widening helpers from the same header. Each
 * converter test uses a Converter wrapper whose PacketLog copies every packet with its timestamp
 * and source address. That lets a test check both the bytes and whether a packet is the caller's
 * own buffer. Channel messages become 8-byte packets starting 0x40, sysex payloads become 8-byte
 * 0x30 chunks, and packet-form input passes through. Parameter-selecting controllers produce
 * nothing but leave per-channel state that later data-entry controllers report.
 */
#include "midi_to_ump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using pmi::midi::bindReceiver;
using pmi::midi::decodeUmpHeader;
using pmi::midi::message_view;
using pmi::midi::MidiToUmpConverter;
using pmi::midi::UmpHeader;
using pmi::midi::upscaleBits;
using pmi::midi::velocity7To16;
using pmi::midi::widen30To32;

using Bytes = std::vector<std::uint8_t>;

// Two uppercase hex digits and a space per byte, so a failing packet prints readably; buffer holds
// the two digits, the space and the terminator.
std::string hex(const Bytes& bytes)
{
    std::string text;
    char buffer[4];
    for (std::uint8_t byte : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X ", static_cast<unsigned>(byte));
        text += buffer;
    }
    return text;
}

// Lets a test choose a size other than the vector's, smaller to cut a message or negative, while
// the bytes behind the view stay in memory.
message_view viewOf(const Bytes& bytes, std::int64_t size)
{
    return message_view{bytes.data(), size};
}

message_view viewOf(const Bytes& bytes)
{
    return viewOf(bytes, static_cast<std::int64_t>(bytes.size()));
}

// Collects every packet that a converter hands over.
struct PacketLog {
    std::vector<Bytes> packets;
    std::vector<std::int32_t> timestamps;
    std::vector<const std::uint8_t*> addresses;

    // Copies the bytes and also keeps the raw pointer, so a test can tell a caller's buffer passed
    // through from a packet the converter built.
    void onPacket(message_view packet, std::int32_t timestamp)
    {
        packets.emplace_back(packet.data, packet.data + packet.size);
        timestamps.push_back(timestamp);
        addresses.push_back(packet.data);
    }
};

// A converter wired to a log; `send` returns the packets of one message.
class Converter {
public:
    std::vector<Bytes> send(const Bytes& bytes, std::int32_t timestamp = 0)
    {
        return sendView(viewOf(bytes), timestamp);
    }

    // Returns only the packets this one processMessage call added, found from the log size taken
    // beforehand; the log keeps everything across calls.
    std::vector<Bytes> sendView(message_view view, std::int32_t timestamp = 0)
    {
        const std::size_t before = log.packets.size();
        converter.processMessage(view, timestamp);
        return {log.packets.begin() + static_cast<std::ptrdiff_t>(before), log.packets.end()};
    }

    PacketLog log;

private:
    // bindReceiver ties this log's onPacket to the converter; log is declared first, so members
    // initialise in that order and it exists when the binding is made.
    MidiToUmpConverter converter{bindReceiver<&PacketLog::onPacket>(log)};
};

// ---------------------------------------------------------------------------
// One message in, one packet out
// ---------------------------------------------------------------------------

struct SinglePacketCase {
    const char* name;
    Bytes message;
    Bytes packet;
};

TEST(MidiToUmpConverter, TranslatesSingleMessagesByteForByte)
{
    // A channel packet is 0x40, the status byte with its channel, the first data byte, 0x00, then
    // a 32-bit value. Velocity fills only the top 16 bits, as velocity7To16 gives it: 100 →
    // 0xC992. Velocity 0 turns 0x90 into 0x80. Bend joins the bytes as MSB × 128 + LSB, so 0x00,
    // 0x40 is the centre 0x2000 → 0x80000000. Sysex drops 0xF0 and the final byte and puts the
    // count in the second byte.
    const SinglePacketCase cases[] = {
        {"note-on", {0x90, 0x3C, 0x64}, {0x40, 0x90, 0x3C, 0x00, 0xC9, 0x92, 0x00, 0x00}},
        {"note-on velocity 1", {0x9F, 0x00, 0x01}, {0x40, 0x9F, 0x00, 0x00, 0x02, 0x04, 0x00, 0x00}},
        {"note-on velocity 64", {0x90, 0x3C, 0x40}, {0x40, 0x90, 0x3C, 0x00, 0x81, 0x01, 0x00, 0x00}},
        {"note-on velocity 0 is a note-off", {0x90, 0x3C, 0x00}, {0x40, 0x80, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"note-off", {0x83, 0x40, 0x7F}, {0x40, 0x83, 0x40, 0x00, 0xFF, 0xFF, 0x00, 0x00}},
        {"note number copied as it arrives", {0x90, 0xBC, 0x64}, {0x40, 0x90, 0xBC, 0x00, 0xC9, 0x92, 0x00, 0x00}},
        {"bytes past the status's need are ignored", {0x90, 0x3C, 0x64, 0x55}, {0x40, 0x90, 0x3C, 0x00, 0xC9, 0x92, 0x00, 0x00}},
        {"poly pressure", {0xA5, 0x3C, 0x40}, {0x40, 0xA5, 0x3C, 0x00, 0x81, 0x02, 0x04, 0x00}},
        {"control change", {0xB0, 0x07, 0x40}, {0x40, 0xB0, 0x07, 0x00, 0x81, 0x02, 0x04, 0x00}},
        {"control change value 0", {0xB0, 0x07, 0x00}, {0x40, 0xB0, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"control change value 1", {0xB0, 0x07, 0x01}, {0x40, 0xB0, 0x07, 0x00, 0x02, 0x04, 0x08, 0x10}},
        {"control change value 127, channel 16", {0xBF, 0x40, 0x7F}, {0x40, 0xBF, 0x40, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"program change masked to 7 bits", {0xC5, 0x85}, {0x40, 0xC5, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00}},
        {"channel pressure", {0xD2, 0x7F}, {0x40, 0xD2, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"bend centre", {0xE0, 0x00, 0x40}, {0x40, 0xE0, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00}},
        {"bend one above centre", {0xE0, 0x01, 0x40}, {0x40, 0xE0, 0x00, 0x00, 0x80, 0x04, 0x00, 0x00}},
        {"bend one below centre", {0xE0, 0x7F, 0x3F}, {0x40, 0xE0, 0x00, 0x00, 0x7F, 0xFC, 0x00, 0x00}},
        {"bend maximum", {0xE0, 0x7F, 0x7F}, {0x40, 0xE0, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"bend minimum", {0xE0, 0x00, 0x00}, {0x40, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"sysex", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, {0x30, 0x04, 0x7E, 0x7F, 0x06, 0x01, 0x00, 0x00}},
        {"sysex last byte dropped whatever it is", {0xF0, 0x01, 0x02, 0x03}, {0x30, 0x02, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00}},
        // Stray data bytes with the top bit set saturate instead of wrapping.
        {"velocity byte above 127", {0x90, 0x3C, 0x80}, {0x40, 0x90, 0x3C, 0x00, 0xFF, 0xFF, 0x00, 0x00}},
        {"controller value 0xFF", {0xB0, 0x07, 0xFF}, {0x40, 0xB0, 0x07, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"bend bytes 0xFF", {0xE0, 0xFF, 0xFF}, {0x40, 0xE0, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const SinglePacketCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + hex(c.message));
        Converter converter;
        // A fresh converter per case, so no parameter state carries over; the timestamp must reach
        // the receiver unchanged.
        const std::vector<Bytes> packets = converter.send(c.message, 4321);
        ASSERT_EQ(packets.size(), 1u);
        EXPECT_EQ(hex(packets[0]), hex(c.packet));
        EXPECT_EQ(converter.log.timestamps[0], 4321);
    }
}

// ---------------------------------------------------------------------------
// Messages that translate to nothing
// ---------------------------------------------------------------------------

struct IgnoredCase {
    const char* name;
    Bytes bytes;    // backing storage; may hold more than the view shows
    std::int64_t viewSize;
};

TEST(MidiToUmpConverter, IgnoresMessagesWithoutTranslationAndNeverReadsPastTheEnd)
{
    // The truncated cases keep the missing bytes in memory just past the view,
    // so a converter that read them would produce a packet.
    const IgnoredCase cases[] = {
        {"empty", {0x90, 0x3C, 0x64}, 0},
        {"negative size", {0x90, 0x3C, 0x64}, -1},
        {"sysex without payload", {0xF0, 0xF7}, 2},
        {"sysex start byte only", {0xF0, 0x01, 0xF7}, 1},
        {"timing clock", {0xF8}, 1},
        {"song position", {0xF2, 0x10, 0x20}, 3},
        {"data bytes without status", {0x3C, 0x64}, 2},
        {"3 bytes starting 0x40", {0x40, 0x90, 0x3C}, 3},
        {"4 bytes starting 0x60", {0x60, 0x90, 0x3C, 0x64}, 4},
        {"packet cut to 3 bytes", {0x20, 0x90, 0x3C, 0x64}, 3},
        {"note-off status only", {0x80, 0x3C, 0x40}, 1},
        {"note-on without velocity", {0x90, 0x3C, 0x64}, 2},
        {"poly pressure without value", {0xA0, 0x3C, 0x40}, 2},
        {"control change without value", {0xB0, 0x07, 0x40}, 2},
        {"data entry without value", {0xB0, 0x06, 0x40}, 2},
        {"program change status only", {0xC0, 0x05}, 1},
        {"channel pressure status only", {0xD0, 0x40}, 1},
        {"bend without MSB", {0xE0, 0x00, 0x40}, 2},
    };
    // Zero or negative sizes, a sysex with no payload, single-byte and song-position system
    // messages, data bytes with no status, the packet-looking inputs and every channel message
    // short of its data bytes all produce nothing.
    for (const IgnoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        Converter converter;
        EXPECT_TRUE(converter.sendView(viewOf(c.bytes, c.viewSize)).empty());
    }

    Converter converter;
    // A null pointer with a positive size also yields nothing.
    EXPECT_TRUE(converter.sendView(message_view{nullptr, 3}).empty());
}

TEST(MidiToUmpConverter, TruncatedControllersLeaveParameterStateAlone)
{
    Converter converter;
    // Both would change what the next data entry reports if their missing
    // value byte were read.
    const Bytes select = {0xB0, 0x65, 0x00};
    const Bytes entry = {0xB0, 0x06, 0x40};
    // The two-byte views cut off the value; reading past them would set the registered MSB half to
    // 0 and the data-entry MSB to 0x40.
    EXPECT_TRUE(converter.sendView(viewOf(select, 2)).empty());
    EXPECT_TRUE(converter.sendView(viewOf(entry, 2)).empty());

    // The data-entry LSB then reports kind 0x30 with both halves 0x7F, as with nothing selected,
    // and value 0, since the data-entry MSB is still its starting 0.
    const std::vector<Bytes> packets = converter.send({0xB0, 0x26, 0x00});
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(hex(packets[0]), hex({0x40, 0x30, 0x7F, 0x7F, 0x00, 0x00, 0x00, 0x00}));
}

// ---------------------------------------------------------------------------
// Packets already in packet form
// ---------------------------------------------------------------------------

TEST(MidiToUmpConverter, PassesPacketsThroughUnchanged)
{
    // Inputs already in packet form go to the receiver as the caller's own pointer, and the
    // timestamp −1 arrives unchanged.
    const Bytes packets[] = {
        {0x20, 0x90, 0x3C, 0x64},
        {0x5F, 0x01, 0x02, 0x03},
        {0x40, 0x92, 0x3C, 0x00, 0xC9, 0x92, 0x00, 0x00},
        {0x50, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F},
    };
    for (const Bytes& packet : packets) {
        SCOPED_TRACE(hex(packet));
        Converter converter;
        const std::vector<Bytes> out = converter.send(packet, -1);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(converter.log.addresses[0], packet.data()); // the caller's view itself
        EXPECT_EQ(hex(out[0]), hex(packet));
        EXPECT_EQ(converter.log.timestamps[0], -1);
    }
}

// ---------------------------------------------------------------------------
// System exclusive
// ---------------------------------------------------------------------------

TEST(MidiToUmpConverter, CutsSysExPayloadIntoChunksOfSix)
{
    struct Chunk {
        std::uint8_t status;
        int count;
    };
    struct Case {
        int payloadBytes;
        std::vector<Chunk> chunks;
    };
    // Up to six payload bytes fit one chunk of status 0. Longer payloads start with status 1,
    // continue with 2 and end with 3 holding the rest: 13 bytes → 6, 6, 1. Twelve bytes make a
    // start and an end with no continue; an empty payload makes no packet.
    const Case cases[] = {
        {0, {}},
        {1, {{0x0, 1}}},
        {6, {{0x0, 6}}},
        {7, {{0x1, 6}, {0x3, 1}}},
        {12, {{0x1, 6}, {0x3, 6}}},
        {13, {{0x1, 6}, {0x2, 6}, {0x3, 1}}},
        {19, {{0x1, 6}, {0x2, 6}, {0x2, 6}, {0x3, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("payload bytes: " + std::to_string(c.payloadBytes));
        // Payload bytes 0x10, 0x11 and so on are all distinct, so reassembly catches a byte that
        // is reordered or repeated.
        Bytes message = {0xF0};
        for (int i = 0; i < c.payloadBytes; ++i)
            message.push_back(static_cast<std::uint8_t>(0x10 + i));
        message.push_back(0xF7);

        Converter converter;
        const std::vector<Bytes> packets = converter.send(message, 77);
        ASSERT_EQ(packets.size(), c.chunks.size());

        Bytes reassembled;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            const Bytes& packet = packets[i];
            const Chunk& chunk = c.chunks[i];
            ASSERT_EQ(packet.size(), 8u);
            EXPECT_EQ(packet[0], 0x30);
            // The second byte holds the chunk status in the high nibble and the byte count in the
            // low nibble.
            EXPECT_EQ(packet[1], (chunk.status << 4) | chunk.count) << "chunk " << i;
            reassembled.insert(reassembled.end(), packet.begin() + 2, packet.begin() + 2 + chunk.count);
            for (int b = 2 + chunk.count; b < 8; ++b)
                EXPECT_EQ(packet[b], 0x00) << "padding of chunk " << i;
            EXPECT_EQ(converter.log.timestamps[i], 77);
        }
        // The chunks' data bytes, joined in order, must equal the message between 0xF0 and 0xF7.
        EXPECT_EQ(hex(reassembled), hex(Bytes(message.begin() + 1, message.end() - 1)));
    }
}

// ---------------------------------------------------------------------------
// Parameter selection and data entry, across messages
// ---------------------------------------------------------------------------

// Sends messages in order; only the data-entry ones produce a packet, whose
// bytes are compared in order with `expected`.
void expectDataEntryPackets(Converter& converter, const std::vector<Bytes>& messages,
                            const std::vector<Bytes>& expected)
{
    std::vector<Bytes> packets;
    for (const Bytes& message : messages) {
        const std::vector<Bytes> out = converter.send(message);
        // Data entry is controller 0x06 (MSB) or 0x26 (LSB); the selecting controllers must yield
        // no packet.
        const bool isDataEntry = message[1] == 0x06 || message[1] == 0x26;
        EXPECT_EQ(out.size(), isDataEntry ? 1u : 0u) << "after " << hex(message);
        packets.insert(packets.end(), out.begin(), out.end());
    }
    ASSERT_EQ(packets.size(), expected.size());
    for (std::size_t i = 0; i < packets.size(); ++i)
        EXPECT_EQ(hex(packets[i]), hex(expected[i])) << "packet " << i;
}

TEST(MidiToUmpConverter, RegisteredParameterTakesDataEntryUntilChanged)
{
    Converter converter;
    // 0x65 sets the registered number's MSB half and 0x64 its LSB half, here 0 and 0. Data 0x02
    // gives 0x02 × 128 = 0x100, upscaled from 14 to 32 bits to 0x04000000. LSB 0x05 makes 0x105 →
    // 0x04140000, and LSB 0x00 goes back to 0x100. The second byte is 0x20 plus the channel.
    expectDataEntryPackets(converter,
                           {{0xB0, 0x65, 0x00}, {0xB0, 0x64, 0x00},
                            {0xB0, 0x06, 0x02}, {0xB0, 0x26, 0x05}, {0xB0, 0x26, 0x00}},
                           {{0x40, 0x20, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00},
                            {0x40, 0x20, 0x00, 0x00, 0x04, 0x14, 0x00, 0x00},
                            {0x40, 0x20, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00}});
}

TEST(MidiToUmpConverter, AssignableParameterTakesDataEntry)
{
    Converter converter;
    // 0x63 and 0x62 select the assignable number's halves, and the kind byte becomes 0x30 plus the
    // channel; data 0x40 × 128 = 0x2000 gives 0x80000000.
    expectDataEntryPackets(converter,
                           {{0xB1, 0x63, 0x01}, {0xB1, 0x62, 0x02}, {0xB1, 0x06, 0x40}},
                           {{0x40, 0x31, 0x01, 0x02, 0x80, 0x00, 0x00, 0x00}});
}

TEST(MidiToUmpConverter, HalfSelectionKeepsAllOnesInTheOtherHalf)
{
    // Selecting one half leaves the other at 0x7F: MSB 5 alone reads 05 7F, LSB 5 alone reads 7F
    // 05, for both kinds.
    Converter converter;
    // One channel per selecting controller, each starting from "none".
    expectDataEntryPackets(converter,
                           {{0xB0, 0x65, 0x05}, {0xB0, 0x06, 0x00},
                            {0xB1, 0x64, 0x05}, {0xB1, 0x06, 0x00},
                            {0xB2, 0x63, 0x05}, {0xB2, 0x06, 0x00},
                            {0xB3, 0x62, 0x05}, {0xB3, 0x06, 0x00}},
                           {{0x40, 0x20, 0x05, 0x7F, 0x00, 0x00, 0x00, 0x00},
                            {0x40, 0x21, 0x7F, 0x05, 0x00, 0x00, 0x00, 0x00},
                            {0x40, 0x32, 0x05, 0x7F, 0x00, 0x00, 0x00, 0x00},
                            {0x40, 0x33, 0x7F, 0x05, 0x00, 0x00, 0x00, 0x00}});
}

TEST(MidiToUmpConverter, SelectingOneKindClearsTheOther)
{
    // Trace: 0x63 sets assignable MSB 3. 0x65 switches to registered with MSB 4 and clears
    // assignable. 0x62 switches back, so the first packet reads 7F 05, with the 3 gone.
    Converter converter;
    // Each selecting controller in turn switches kind. The kind switched to was
    // cleared to "none" before, so the half not yet written reads 0x7F.
    expectDataEntryPackets(converter,
                           {{0xB0, 0x63, 0x03},
                            {0xB0, 0x65, 0x04}, {0xB0, 0x62, 0x05}, {0xB0, 0x06, 0x00},
                            {0xB0, 0x64, 0x06}, {0xB0, 0x06, 0x00},
                            {0xB0, 0x63, 0x07}, {0xB0, 0x06, 0x00},
                            {0xB0, 0x65, 0x08}, {0xB0, 0x06, 0x00}},
                           {{0x40, 0x30, 0x7F, 0x05, 0x00, 0x00, 0x00, 0x00},
                            {0x40, 0x20, 0x7F, 0x06, 0x00, 0x00, 0x00, 0x00},
                            {0x40, 0x30, 0x07, 0x7F, 0x00, 0x00, 0x00, 0x00},
                            {0x40, 0x20, 0x08, 0x7F, 0x00, 0x00, 0x00, 0x00}});
}

TEST(MidiToUmpConverter, DataEntryWithNothingSelectedUsesTheNoneNumber)
{
    Converter converter;
    // With nothing selected the kind is 0x30 and both halves 0x7F. Data 0x40, then LSB 0x01, makes
    // 0x2001, which upscaleBits turns into 0x80040020 as in the Scalings test.
    expectDataEntryPackets(converter, {{0xB2, 0x06, 0x40}, {0xB2, 0x26, 0x01}},
                           {{0x40, 0x32, 0x7F, 0x7F, 0x80, 0x00, 0x00, 0x00},
                            {0x40, 0x32, 0x7F, 0x7F, 0x80, 0x04, 0x00, 0x20}});
}

TEST(MidiToUmpConverter, SelectionsAndDataEntryStayOnTheirChannel)
{
    Converter converter;
    // B2's data entry reports none, while B1's reports its 0,0 registered selection. B3's lone LSB
    // 0x01 gives 1 → 0x00040000 because its MSB is still 0. B0 keeps MSB 0x10, so its LSB makes
    // 0x801 → 0x20040000.
    expectDataEntryPackets(converter,
                           {// A selection on channel 2 means nothing to channel 3.
                            {0xB1, 0x65, 0x00}, {0xB1, 0x64, 0x00},
                            {0xB2, 0x06, 0x10},
                            {0xB1, 0x06, 0x10},
                            // Each channel combines only its own data-entry bytes.
                            {0xB0, 0x06, 0x10}, {0xB3, 0x26, 0x01}, {0xB0, 0x26, 0x01}},
                           {{0x40, 0x32, 0x7F, 0x7F, 0x20, 0x00, 0x00, 0x00},
                            {0x40, 0x21, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00},
                            {0x40, 0x30, 0x7F, 0x7F, 0x20, 0x00, 0x00, 0x00},
                            {0x40, 0x33, 0x7F, 0x7F, 0x00, 0x04, 0x00, 0x00},
                            {0x40, 0x30, 0x7F, 0x7F, 0x20, 0x04, 0x00, 0x00}});
}

// ---------------------------------------------------------------------------
// Header decoding
// ---------------------------------------------------------------------------

TEST(DecodeUmpHeader, ReportsTypeOnlyForTheMatchingSizeAndChannelOnlyForType4)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::uint8_t type;
        std::uint8_t channel;
    };
    // The type is the first byte's high nibble, reported only when the view is exactly that type's
    // size and 0xFF otherwise; the channel is the second byte's low nibble, reported for type 4
    // only.
    const Case cases[] = {
        {"channel voice", {0x40, 0x93, 0x3C, 0x00, 0xC9, 0x92, 0x00, 0x00}, 0x4, 3},
        {"channel voice cut to 4 bytes", {0x40, 0x93, 0x3C, 0x64}, 0xFF, 0},
        {"MIDI 1.0 channel voice packet", {0x20, 0x92, 0x3C, 0x64}, 0x2, 0},
        {"sysex packet", {0x30, 0x04, 0x7E, 0x7F, 0x06, 0x01, 0x00, 0x00}, 0x3, 0},
        {"empty", {}, 0xFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UmpHeader header = decodeUmpHeader(viewOf(c.bytes));
        EXPECT_EQ(header.messageType, c.type);
        EXPECT_EQ(header.channel, c.channel);
    }

    const Bytes backing = {0x40, 0x95};
    // A zero-size view over real bytes still reports no type, because only the view's size counts.
    EXPECT_EQ(decodeUmpHeader(viewOf(backing, 0)).messageType, 0xFF);
}

TEST(DecodeUmpHeader, KnowsTheSizeOfEveryMessageType)
{
    // Each type is tried at its expected size, 4 bytes more and 1 byte less; only the exact size
    // decodes, and only type 4 reports the channel 5.
    const int sizes[16] = {4, 4, 4, 8, 8, 16, 4, 4, 8, 8, 8, 12, 12, 16, 16, 16};
    for (int type = 0; type < 16; ++type) {
        SCOPED_TRACE("message type " + std::to_string(type));
        Bytes packet(20, 0x00);
        packet[0] = static_cast<std::uint8_t>((type << 4) | 0x3);
        packet[1] = 0x95;
        EXPECT_EQ(pmi::midi::umpSizeInBytes(static_cast<std::uint8_t>(type)), sizes[type]);

        const UmpHeader valid = decodeUmpHeader(viewOf(packet, sizes[type]));
        EXPECT_EQ(valid.messageType, type);
        EXPECT_EQ(valid.channel, type == 4 ? 5 : 0);
        EXPECT_EQ(decodeUmpHeader(viewOf(packet, sizes[type] + 4)).messageType, 0xFF);
        EXPECT_EQ(decodeUmpHeader(viewOf(packet, sizes[type] - 1)).messageType, 0xFF);
    }
}

// ---------------------------------------------------------------------------
// Scalings
// ---------------------------------------------------------------------------

TEST(Scalings, Velocity7To16)
{
    const struct {
        std::uint8_t in;
        std::uint16_t out;
    } cases[] = {
        {0, 0}, {1, 516}, {64, 0x8101}, {100, 0xC992}, {126, 65018}, {127, 0xFFFF},
        // Not a 7-bit velocity: saturates rather than wrapping around.
        {128, 0xFFFF}, {255, 0xFFFF},
    };
    // The cases equal v × 65535 / 127 rounded down: 100 → 51602 = 0xC992, 126 → 65018, and 127 or
    // above gives 0xFFFF.
    for (const auto& c : cases)
        EXPECT_EQ(velocity7To16(c.in), c.out) << "velocity " << int(c.in);
}

TEST(Scalings, Widen30To32)
{
    const struct {
        std::uint32_t in;
        std::uint32_t out;
    } cases[] = {
        {0, 0},
        {1, 0x5},
        {0x20000000, 0x80000000},
        {0x3FFFFFFF, 0xFFFFFFFF},
        {0x40000000, 0xFFFFFFFF},
        {0xFFFFFFFF, 0xFFFFFFFF},
    };
    // Inputs from 0x40000000 up, wider than 30 bits, give all ones instead of wrapping.
    for (const auto& c : cases)
        EXPECT_EQ(widen30To32(c.in), c.out) << std::hex << "input 0x" << c.in;
}

TEST(Scalings, UpscaleBitsRepeatsBitsAboveTheCentre)
{
    const struct {
        std::uint32_t value;
        int from;
        int to;
        std::uint32_t out;
    } cases[] = {
        {0, 14, 32, 0},
        {1, 14, 32, 0x00040000},
        {0x2000, 14, 32, 0x80000000},
        {0x2001, 14, 32, 0x80040020},
        {0x3000, 14, 32, 0xC0020010},
        {0x3FFF, 14, 32, 0xFFFFFFFF},
        // Other widths: the maximum still fills every bit.
        {0x40, 7, 16, 0x8000},
        {0x7F, 7, 16, 0xFFFF},
        {0x7F, 7, 32, 0xFFFFFFFF},
        // Same width: unchanged.
        {0x2001, 14, 14, 0x2001},
    };
    // At or below the centre the value is only shifted: 1 << 18 = 0x00040000, and 0x2000 << 18 =
    // 0x80000000. Above it, the bits under the top one are repeated lower down. For 0x3000, the
    // shift gives 0xC0000000; its 13 low bits, 0x1000, shifted left 5 add 0x20000; shifted right
    // 13 more they add 0x10, giving 0xC0020010.
    for (const auto& c : cases)
        EXPECT_EQ(upscaleBits(c.value, c.from, c.to), c.out)
            << std::hex << "0x" << c.value << " from " << std::dec << c.from << " to " << c.to << " bits";
}

} // namespace
