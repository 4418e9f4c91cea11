// The Standard MIDI File reader on small hand-built files: the messages it passes on, their times
// through the tempo map, and a clear message for each way a file can be broken.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>

#include "core/host_error.h"
#include "io/midi_file.h"

using pmhost::io::MidiFile;
using pmhost::io::parseMidiFile;
using testing::HasSubstr;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds the 14-byte file header: the 'MThd' id, a length field of 6, then format, track count and
// division, each as two bytes with the high byte first, so division 96 becomes 0x00, 0x60. Nothing
// is checked, so the broken-file cases can pass any format, count or division.
Bytes header(uint16_t format, uint16_t tracks, uint16_t division)
{
    return {'M', 'T', 'h', 'd', 0, 0, 0, 6, uint8_t(format >> 8), uint8_t(format), uint8_t(tracks >> 8),
            uint8_t(tracks), uint8_t(division >> 8), uint8_t(division)};
}

// A chunk whose length field matches its contents.
Bytes chunk(const char* id, const Bytes& body)
{
    // The length field is written high byte first from the body's real size, so a 4-byte body
    // gives 0, 0, 0, 4. The first four characters of id are copied as they stand, which lets a
    // case build a chunk with a bad name such as "M\x01rk".
    const auto n = uint32_t(body.size());
    Bytes b(8 + body.size());
    std::copy(id, id + 4, b.begin());
    for (int i = 0; i < 4; ++i)
        b[size_t(4 + i)] = uint8_t(n >> (24 - 8 * i));
    std::copy(body.begin(), body.end(), b.begin() + 8);
    return b;
}

// Appends the chunks after the header in the order given, with no check that their number matches
// the header's track count; the cases where the file ends early rely on this.
Bytes file(Bytes head, std::initializer_list<Bytes> chunks)
{
    for (const Bytes& c : chunks)
        head.insert(head.end(), c.begin(), c.end());
    return head;
}

Bytes track(const Bytes& events) { return chunk("MTrk", events); }

// One message the reader should pass on: its time in seconds after the tempo map, the zero-based
// index of the track it came from, and its bytes with the status byte written out even where the
// file used running status.
struct Expected {
    double seconds;
    int32_t track;
    Bytes bytes;
};

// A name for SCOPED_TRACE, the whole file's bytes and the messages expected, in order.
struct Case {
    const char* name;
    Bytes data;
    std::vector<Expected> events;
};

// A zero delta time and the end-of-track event; the case with bytes after it shows that nothing
// past it in the chunk is read.
const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

// Concatenates byte lists; the cases give each event as its own list, a delta time followed by the
// event, so the times stay easy to follow.
Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (const Bytes& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}

// Times traced through the cases: 0x60 is 96 ticks, half a second, and 0x30 is 48 ticks, a
// quarter. In the tempo case 96 ticks at half a second reach the tempo event, then 96 more at one
// second give 1.5. The time-code delta 0x83 0x74 is 3 * 128 + 116 = 500 ticks, 0.5 s at 1000 ticks
// a second, and 0x81 0x40 is 192 ticks, 1.0 s.
TEST(MidiFile, ReadsMessagesAtTheirTimes)
{
    // 96 ticks a quarter note; 120 quarter notes a minute unless a tempo event says otherwise,
    // so 96 ticks are half a second.
    const std::vector<Case> cases = {
        {"running status",
         file(header(0, 1, 96), {track(join({{0x00, 0x90, 0x3C, 0x64}, {0x60, 0x3C, 0x00}, {0x00, 0x40, 0x50}, kEnd}))}),
         {{0, 0, {0x90, 0x3C, 0x64}}, {0.5, 0, {0x90, 0x3C, 0x00}}, {0.5, 0, {0x90, 0x40, 0x50}}}},
        {"one-byte messages keep running status",
         file(header(0, 1, 96), {track(join({{0x00, 0xC2, 0x05}, {0x30, 0x07}, {0x30, 0xD2, 0x11}, kEnd}))}),
         {{0, 0, {0xC2, 0x05}}, {0.25, 0, {0xC2, 0x07}}, {0.5, 0, {0xD2, 0x11}}}},
        {"tempo change mid-file",
         file(header(0, 1, 96),
              {track(join({{0x00, 0x90, 0x3C, 0x64},
                           {0x60, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40}, // one second a quarter note from 0.5 s
                           {0x60, 0x80, 0x3C, 0x40},
                           kEnd}))}),
         {{0, 0, {0x90, 0x3C, 0x64}}, {1.5, 0, {0x80, 0x3C, 0x40}}}},
        {"format 1: two tracks merged by time, the tempo of one track timing the other",
         file(header(1, 2, 96),
              {track(join({{0x00, 0xFF, 0x51, 0x03, 0x03, 0xD0, 0x90}, // a quarter of a second a quarter note
                           {0x30, 0x91, 0x40, 0x64},
                           kEnd})),
               track(join({{0x00, 0x90, 0x3C, 0x64}, {0x30, 0xC0, 0x05}, {0x30, 0x80, 0x3C, 0x40}, kEnd}))}),
         {{0, 1, {0x90, 0x3C, 0x64}},
          {0.125, 0, {0x91, 0x40, 0x64}}, // a tie: the earlier track first
          {0.125, 1, {0xC0, 0x05}},
          {0.25, 1, {0x80, 0x3C, 0x40}}}},
        {"a zero-length track, an unknown chunk and bytes after the end of a track",
         file(header(1, 2, 96),
              {track({}), chunk("XFIH", {1, 2, 3}),
               track(join({{0x00, 0x90, 0x3C, 0x64}, kEnd, {0x00, 0x90, 0x3E, 0x64}}))}),
         {{0, 1, {0x90, 0x3C, 0x64}}}},
        {"meta events skipped; system exclusive whole, also when split; escapes skipped",
         file(header(0, 1, 96),
              {track(join({{0x00, 0xFF, 0x01, 0x02, 'h', 'i'},
                           {0x00, 0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7},
                           {0x60, 0xF0, 0x02, 0x43, 0x12},       // begins at 0.5 s ...
                           {0x60, 0xF7, 0x02, 0x00, 0xF7},       // ... and ends later
                           {0x00, 0xF7, 0x02, 0xF3, 0x01},       // an escape: not a message we know
                           {0x00, 0x90, 0x3C, 0x64},
                           kEnd}))}),
         {{0, 0, {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}},
          {0.5, 0, {0xF0, 0x43, 0x12, 0x00, 0xF7}},
          {1.0, 0, {0x90, 0x3C, 0x64}}}},
        {"time-code division: 25 frames of 40 ticks, 1000 ticks a second",
         file(header(0, 1, 0xE728), {track(join({{0x83, 0x74, 0x90, 0x3C, 0x64}, kEnd}))}),
         {{0.5, 0, {0x90, 0x3C, 0x64}}}},
        {"a track without an end event ends with its chunk",
         file(header(0, 1, 96), {track({0x81, 0x40, 0x90, 0x3C, 0x64})}),
         {{1.0, 0, {0x90, 0x3C, 0x64}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const MidiFile f = parseMidiFile(c.data, "case.mid");
        // ASSERT_EQ ends the whole test, not only this case, so later cases go unchecked once a
        // count differs; it keeps the loop below from indexing past either list.
        ASSERT_EQ(f.events.size(), c.events.size());
        for (size_t i = 0; i < c.events.size(); ++i) {
            EXPECT_DOUBLE_EQ(f.events[i].seconds, c.events[i].seconds) << "event " << i;
            EXPECT_EQ(f.events[i].track, c.events[i].track) << "event " << i;
            EXPECT_EQ(f.events[i].bytes, c.events[i].bytes) << "event " << i;
        }
    }
}

// Each expected text need only be a substring of the error, and offsets count from the file's
// first byte. The header takes 14 bytes and a chunk header 8, so a track's body starts at 22: the
// three-byte track is reported at 25, just past its last byte, and in the byte-31 case the meta
// event after the note clears running status, so the data byte after the delta at 30 has none.
TEST(MidiFile, BrokenFilesAreRefusedWithFileOffsetAndCause)
{
    const Bytes note = {0x00, 0x90, 0x3C, 0x64};
    // One message more than a patch takes (running status: three bytes each).
    Bytes many = note;
    // The note sets the status, then kMaxMidiFileEvents running-status messages follow, so the
    // track holds one message over the limit.
    for (size_t i = 0; i < pmhost::io::kMaxMidiFileEvents; ++i)
        many.insert(many.end(), {0x00, 0x3C, 0x64});
    // Track 2 at byte 43: the header ends at 14, track 1's 8 + 4 bytes reach 26, track 2's header
    // reaches 34 and its note 38, and the tempo event, given one of its three bytes, ends the
    // chunk at 43.
    const std::vector<std::pair<Bytes, std::string>> cases = {
        {{}, "song.mid: not a Standard MIDI File (no 'MThd' header at byte 0)"},
        {Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 4, 'R', 'M', 'I', 'D', 0, 0}, "not a Standard MIDI File"},
        {Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, "song.mid: truncated header at byte 10"},
        {header(2, 1, 96), "format 2 (independent sequences) is not supported, only formats 0 and 1 at byte 8"},
        {header(0, 2, 96), "format 0 with 2 tracks, expected 1 at byte 10"},
        {header(0, 1, 0), "division of 0 ticks a quarter note at byte 12"},
        {header(0, 1, 0xE028), "time-code division with 32 frames a second"},
        {header(0, 1, 96), "song.mid: the file ends after 0 of 1 tracks"},
        {file(header(1, 2, 96), {track(note)}), "the file ends after 1 of 2 tracks"},
        {join({header(0, 1, 96), {'M', 'T', 'r', 'k', 0, 0, 0, 9}, note}),
         "song.mid: chunk 'MTrk' of 9 bytes longer than the file (4 bytes left) at byte 14"},
        {join({header(0, 1, 96), {'M', 'T', 'r', 'k', 0xFF, 0xFF, 0xFF, 0xFF}}), "longer than the file"},
        {join({header(0, 1, 96), {'M', 'T'}}), "truncated chunk header at byte 14"},
        {file(header(0, 1, 96), {chunk("M\x01rk", note)}), "bad chunk 'M\\x01rk' at byte 14"},
        {file(header(0, 1, 96), {track({0x00, 0x90, 0x3C})}), "song.mid: truncated track 1 at byte 25"},
        {file(header(1, 2, 96), {track(note), track(join({note, {0x10, 0xFF, 0x51, 0x03, 0x07}}))}),
         "truncated track 2 at byte 43"},
        {file(header(0, 1, 96), {track({0x81, 0x81, 0x81, 0x81, 0x00, 0x90, 0x3C, 0x64})}),
         "variable-length quantity longer than 4 bytes in track 1 at byte 22"},
        {file(header(0, 1, 96), {track({0x00, 0x3C, 0x64})}),
         "running status without a prior status byte in track 1 at byte 23"},
        {file(header(0, 1, 96), {track({0x00, 0x90, 0x3C, 0x64, 0x00, 0xFF, 0x01, 0x00, 0x00, 0x3C, 0x00})}),
         "running status without a prior status byte in track 1 at byte 31"},
        {file(header(0, 1, 96), {track({0x00, 0x90, 0x3C, 0x94})}), "status byte 94 where a data byte of 90 belongs"},
        {file(header(0, 1, 96), {track({0x00, 0xF2, 0x01, 0x02})}),
         "status byte F2 is not allowed in a track (track 1) at byte 23"},
        {file(header(0, 1, 96), {track({0x00, 0xFF, 0x51, 0x02, 0x07, 0xA1})}), "tempo event of 2 bytes, expected 3"},
        {file(header(0, 1, 96), {track(many)}), "song.mid: more than 1048576 messages, the most a patch takes"},
    };
    // Each case must throw pmhost::HostError; a case that returns is reported by ADD_FAILURE, and
    // any other exception type escapes and fails the test.
    for (const auto& [data, expected] : cases) {
        try {
            parseMidiFile(data, "song.mid");
            ADD_FAILURE() << "no error for: " << expected;
        } catch (const pmhost::HostError& e) {
            EXPECT_THAT(e.what(), HasSubstr(expected));
        }
    }
}

TEST(MidiFile, ReadsFromDiskAndNamesAMissingFileOrAFolder)
{
    const std::filesystem::path path = "io_midi_file_test.mid";
    const Bytes data = file(header(0, 1, 96), {track(join({{0x00, 0x90, 0x3C, 0x64}, kEnd}))});
    // The file is written in binary mode so the bytes reach the disk unchanged on Windows; the
    // header fields read back must match those built.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    const MidiFile f = pmhost::io::readMidiFile(path);
    EXPECT_EQ(f.format, 0);
    EXPECT_EQ(f.tracks, 1);
    EXPECT_EQ(f.division, 96);
    ASSERT_EQ(f.events.size(), 1u);
    std::filesystem::remove(path);
    // A missing file and a folder each get their own message naming the path that was passed.
    EXPECT_THAT([&] { pmhost::io::readMidiFile("no_such_file.mid"); },
                testing::ThrowsMessage<pmhost::HostError>(HasSubstr("no_such_file.mid: cannot read a MIDI file")));
    EXPECT_THAT([&] { pmhost::io::readMidiFile(std::filesystem::current_path()); },
                testing::ThrowsMessage<pmhost::HostError>(HasSubstr("is a folder, not a MIDI file")));
}

} // namespace
