/*
 * Turns the bytes of a Standard MIDI File into messages timed in seconds. Reader keeps the whole
 * file and a position: read() checks the header, then walks the chunks. Each MTrk chunk goes to
 * readTrack, which adds its messages and tempo changes, tagged with absolute ticks, to two vectors
 * shared by all tracks. Both vectors are then stably sorted by tick, and a TimeLine walks forward
 * through the tempo map to give each message its seconds. counted() caps the number of messages
 * across the whole file. readMidiFile checks the file's size, reads it whole and parses the bytes.
 */
#include "io/midi_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <new>
#include <string_view>

#include "core/host_error.h"
#include "io/input_file.h"

namespace pmhost::io {

namespace {

// A tempo change on the file's tick time line.
struct TempoChange {
    // Absolute tick, counted from the start of its track.
    uint64_t tick = 0;
    // Microseconds per quarter note; 500000 is 120 quarter notes a minute.
    uint32_t microsecondsPerQuarter = 500000;
};

// A message with its absolute tick, kept until the sort by tick; its seconds are filled in
// afterwards.
struct TickedEvent {
    uint64_t tick = 0;
    MidiFileEvent event;
};

// Two upper-case hex digits plus the terminator fill the 3-byte buffer exactly.
std::string hexByte(uint8_t b)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", b);
    return text;
}

// Reads one file; every read is checked against the end of the current chunk.
class Reader {
public:
    // name_ is kept by reference, so the Reader must not outlive the string passed in.
    Reader(std::span<const uint8_t> data, const std::string& name) : data_(data), name_(name) {}

    // Offsets in messages are byte positions from the start of the file.
    [[noreturn]] void fail(const std::string& what, size_t at) const
    {
        throw HostError(name_ + ": " + what + " at byte " + std::to_string(at));
    }

    // Tracks are read in file order, so the events vector holds them grouped by track, then in
    // file order within each track.
    MidiFile read()
    {
        MidiFile file;
        readHeader(file);
        std::vector<TickedEvent> events;
        std::vector<TempoChange> tempi;
        int32_t track = 0;
        // Only MTrk chunks count toward the header's track count; other chunks are skipped without
        // counting.
        while (track < file.tracks) {
            if (pos_ == data_.size())
                throw HostError(name_ + ": the file ends after " + std::to_string(track) + " of " +
                                std::to_string(file.tracks) + " tracks");
            const size_t chunkAt = pos_;
            // Each chunk header is 4 bytes of id and a 4-byte big-endian length.
            if (data_.size() - pos_ < 8)
                fail("truncated chunk header", chunkAt);
            const std::string_view id(reinterpret_cast<const char*>(&data_[pos_]), 4);
            const uint32_t length = be32(pos_ + 4);
            pos_ += 8;
            // The length is compared with the bytes left, so pos_ + length is only formed once it
            // is known to fit.
            if (length > data_.size() - pos_)
                fail("chunk '" + printable(id) + "' of " + std::to_string(length) + " bytes longer than the file (" +
                         std::to_string(data_.size() - pos_) + " bytes left)",
                     chunkAt);
            if (id == "MTrk") {
                readTrack(track, pos_, pos_ + length, events, tempi);
                ++track;
            } else if (!std::all_of(id.begin(), id.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) {
                fail("bad chunk '" + printable(id) + "'", chunkAt);
            }
            // Chunks of other types are skipped, as readers of these files are meant to.
            pos_ += length;
        }

        // A stable sort keeps equal ticks in track order, then file order, which gives the tie
        // order the header promises.
        std::stable_sort(events.begin(), events.end(),
                         [](const TickedEvent& a, const TickedEvent& b) { return a.tick < b.tick; });
        // Tempo changes at the same tick keep file order, so in seconds() the last of them sets
        // the tempo.
        std::stable_sort(tempi.begin(), tempi.end(),
                         [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
        file.events.reserve(events.size());
        TimeLine time(file.division, tempi);
        for (TickedEvent& e : events) {
            // Events are passed in ascending tick order, as TimeLine's forward-only walk requires.
            e.event.seconds = time.seconds(e.tick);
            file.events.push_back(std::move(e.event));
        }
        return file;
    }

private:
    // Ticks to seconds through the tempo map (or the fixed frame rate of a time-code division).
    class TimeLine {
    public:
        TimeLine(int32_t division, const std::vector<TempoChange>& tempi) : tempi_(tempi)
        {
            // With bit 15 set, the high byte is the negative frame rate and the low byte is ticks
            // per frame. For example, 0xE728 gives -25, so 25 frames a second, and 40 ticks a
            // frame: 1/1000 s a tick. A rate of 29 stands for 30000/1001 frames a second.
            if (division & 0x8000) {
                const int framesPerSecond = -int(int8_t(division >> 8));
                const double rate = framesPerSecond == 29 ? 30000.0 / 1001.0 : framesPerSecond;
                secondsPerTick_ = 1.0 / (rate * (division & 0xFF));
            } else {
                ticksPerQuarter_ = division;
            }
        }

        // Example at 480 ticks a quarter: with the default tempo, tick 960 is 1.0 s. After a
        // change to 250000 µs at tick 480, tick 960 is 0.5 + 480 × 250000 / 480e6 = 0.75 s.
        double seconds(uint64_t tick)
        {
            if (ticksPerQuarter_ == 0)
                return double(tick) * secondsPerTick_;
            // Events come in tick order, so the walk through the tempo map only moves forward.
            while (next_ < tempi_.size() && tempi_[next_].tick <= tick) {
                startSeconds_ += segment(tempi_[next_].tick - startTick_);
                startTick_ = tempi_[next_].tick;
                tempo_ = tempi_[next_].microsecondsPerQuarter;
                ++next_;
            }
            return startSeconds_ + segment(tick - startTick_);
        }

    private:
        // Ticks times microseconds per quarter, divided by ticks per quarter and by 1e6 to give
        // seconds.
        double segment(uint64_t ticks) const
        {
            return double(ticks) * tempo_ / (1e6 * ticksPerQuarter_);
        }

        // A reference: the TimeLine must not outlive the tempo vector, which read() keeps alive in
        // the same scope.
        const std::vector<TempoChange>& tempi_;
        // Left at 0 for a time-code division; seconds() uses this to pick the fixed rate.
        int32_t ticksPerQuarter_ = 0;
        double secondsPerTick_ = 0;
        // Index of the first tempo change not yet applied; startTick_ and startSeconds_ mark where
        // the current tempo began.
        size_t next_ = 0;
        uint64_t startTick_ = 0;
        double startSeconds_ = 0;
        uint32_t tempo_ = 500000; // 120 quarter notes a minute until the file says otherwise
    };

    // Non-printable bytes of a chunk id are shown as \xNN so error messages stay readable.
    static std::string printable(std::string_view id)
    {
        std::string s;
        for (char c : id)
            s += c >= 0x20 && c < 0x7F ? std::string(1, c) : "\\x" + hexByte(uint8_t(c));
        return s;
    }

    // The caller must make sure four bytes from `at` are inside data_.
    uint32_t be32(size_t at) const
    {
        return uint32_t(data_[at]) << 24 | uint32_t(data_[at + 1]) << 16 | uint32_t(data_[at + 2]) << 8 |
               uint32_t(data_[at + 3]);
    }

    // The bytes are promoted to int before the shift, so the high byte is not lost.
    uint16_t be16(size_t at) const { return uint16_t(data_[at] << 8 | data_[at + 1]); }

    void readHeader(MidiFile& file)
    {
        // A file that starts with MThd but is shorter than 14 bytes is reported as truncated, not
        // as a different kind of file.
        if (data_.size() < 14 || std::string_view(reinterpret_cast<const char*>(data_.data()), 4) != "MThd") {
            if (data_.size() >= 4 && std::string_view(reinterpret_cast<const char*>(data_.data()), 4) == "MThd")
                fail("truncated header", data_.size());
            throw HostError(name_ + ": not a Standard MIDI File (no 'MThd' header at byte 0)");
        }
        const uint32_t length = be32(4);
        if (length < 6)
            fail("header of " + std::to_string(length) + " bytes, expected 6", 4);
        // data_.size() is at least 14 here, so subtracting 8 cannot wrap.
        if (length > data_.size() - 8)
            fail("header of " + std::to_string(length) + " bytes longer than the file", 4);
        file.format = be16(8);
        file.tracks = be16(10);
        file.division = be16(12);
        if (file.format == 2)
            fail("format 2 (independent sequences) is not supported, only formats 0 and 1", 8);
        if (file.format > 2)
            fail("unknown format " + std::to_string(file.format), 8);
        // A format-0 file holds exactly one track.
        if (file.format == 0 && file.tracks != 1)
            fail("format 0 with " + std::to_string(file.tracks) + " tracks, expected 1", 10);
        // The same frame rates and non-zero ticks a frame are checked here, so TimeLine never
        // divides by zero.
        if (file.division & 0x8000) {
            const int framesPerSecond = -int(int8_t(file.division >> 8));
            if (framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29 && framesPerSecond != 30)
                fail("time-code division with " + std::to_string(framesPerSecond) +
                         " frames a second (expected 24, 25, 29 or 30)",
                     12);
            if ((file.division & 0xFF) == 0)
                fail("time-code division with 0 ticks a frame", 13);
        } else if (file.division == 0) {
            fail("division of 0 ticks a quarter note", 12);
        }
        // The position moves by the declared length, so any extra header bytes are skipped.
        pos_ = 8 + length; // a longer header carries fields this reader does not know
    }

    // A variable-length quantity: at most 4 bytes, within [pos, end).
    uint32_t vlq(size_t& pos, size_t end, int32_t track) const
    {
        // Seven bits per byte, high bit meaning more follows. For example, 0x81 0x00 gives 1, then
        // 1 << 7 = 128. Four bytes reach at most 0x0FFFFFFF.
        const size_t start = pos;
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            if (pos >= end)
                truncated(track, pos);
            const uint8_t b = data_[pos++];
            value = value << 7 | (b & 0x7F);
            if (!(b & 0x80))
                return value;
        }
        // Reached only when all four bytes had their high bit set.
        fail("variable-length quantity longer than 4 bytes in track " + std::to_string(track + 1), start);
    }

    [[noreturn]] void truncated(int32_t track, size_t at) const
    {
        fail("truncated track " + std::to_string(track + 1), at);
    }

    // pos is a local copy bounded by this chunk's end; read() moves past the chunk by its declared
    // length regardless of where the track stops.
    void readTrack(int32_t track, size_t pos, size_t end, std::vector<TickedEvent>& events,
                   std::vector<TempoChange>& tempi) const
    {
        uint64_t tick = 0;
        // A value of 0 means no running status is active.
        uint8_t running = 0;
        // A system-exclusive message split over several packets, gathered until its F7.
        std::vector<uint8_t> pendingSysex;
        uint64_t pendingTick = 0;
        while (pos < end) {
            // Delta times add up, so tick is absolute within this track.
            tick += vlq(pos, end, track);
            // A delta time must be followed by an event.
            if (pos >= end)
                truncated(track, pos);
            const size_t eventAt = pos;
            uint8_t status = data_[pos];
            // A data byte here means running status: the byte is not consumed and the last channel
            // status is reused.
            if (status < 0x80) {
                if (!running)
                    fail("running status without a prior status byte in track " + std::to_string(track + 1), eventAt);
                status = running;
            } else {
                ++pos;
            }

            if (status < 0xF0) {
                running = status;
                // Program change (Cn) and channel pressure (Dn) carry one data byte; the other
                // channel messages carry two.
                const size_t size = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
                if (end - pos < size)
                    truncated(track, end);
                // Seconds are left at 0 here and set in read() after sorting.
                MidiFileEvent e{0, track, {status}};
                for (size_t i = 0; i < size; ++i) {
                    // A byte with its high bit set cannot be data, so it is refused rather than
                    // read as part of the message.
                    if (data_[pos] & 0x80)
                        fail("status byte " + hexByte(data_[pos]) + " where a data byte of " + hexByte(status) +
                                 " belongs in track " + std::to_string(track + 1),
                             pos);
                    e.bytes.push_back(data_[pos++]);
                }
                counted(pos);
                events.push_back({tick, std::move(e)});
                continue;
            }

            // System exclusive and meta events end any running status.
            running = 0;
            if (status == 0xFF) {
                if (pos >= end)
                    truncated(track, pos);
                const uint8_t type = data_[pos++];
                const uint32_t length = vlq(pos, end, track);
                if (length > end - pos)
                    truncated(track, end);
                // End of track stops the walk; a sysex still pending at this point is never added.
                if (type == 0x2F)
                    return; // end of track: anything after it is not part of the track
                if (type == 0x51) {
                    if (length != 3)
                        fail("tempo event of " + std::to_string(length) + " bytes, expected 3, in track " +
                                 std::to_string(track + 1),
                             eventAt);
                    // The tempo is a 24-bit big-endian number of microseconds per quarter note.
                    const uint32_t tempo = uint32_t(data_[pos]) << 16 | uint32_t(data_[pos + 1]) << 8 | data_[pos + 2];
                    tempi.push_back({tick, tempo});
                }
                // Meta events other than tempo are skipped.
                pos += length;
            } else if (status == 0xF0 || status == 0xF7) {
                const uint32_t length = vlq(pos, end, track);
                if (length > end - pos)
                    truncated(track, end);
                const auto packet = data_.subspan(pos, length);
                pos += length;
                // A packet ends the message when its last byte is F7.
                const bool ends = !packet.empty() && packet.back() == 0xF7;
                if (status == 0xF0) {
                    // A new message; an unfinished earlier one is dropped, as a receiver would.
                    pendingSysex.assign(1, 0xF0);
                    pendingTick = tick;
                } else if (pendingSysex.empty()) {
                    continue; // an escape of arbitrary bytes, which the host cannot interpret
                }
                pendingSysex.insert(pendingSysex.end(), packet.begin(), packet.end());
                if (ends) {
                    counted(pos);
                    // The whole message is timed at the tick of its first packet.
                    events.push_back({pendingTick, MidiFileEvent{0, track, std::move(pendingSysex)}});
                    pendingSysex.clear();
                }
            } else {
                // Any other status byte from F1 to FE is refused.
                fail("status byte " + hexByte(status) + " is not allowed in a track (track " +
                         std::to_string(track + 1) + ")",
                     eventAt);
            }
        }
    }

    // One more message, at `at`: a file of more than a patch takes is refused as it is read.
    void counted(size_t at) const
    {
        // messages_ counts channel messages and complete sysex messages across all tracks; meta
        // events are not counted.
        if (++messages_ > kMaxMidiFileEvents)
            fail("more than " + std::to_string(kMaxMidiFileEvents) + " messages, the most a patch takes", at);
    }

    std::span<const uint8_t> data_;
    const std::string& name_;
    size_t pos_ = 0;
    // Mutable so the const track reader can count.
    mutable size_t messages_ = 0;
};

} // namespace

MidiFile parseMidiFile(std::span<const uint8_t> data, const std::string& name)
{
    return Reader(data, name).read();
}

MidiFile readMidiFile(const std::filesystem::path& file)
{
    // Standard MIDI Files are small; anything this large is the wrong file.
    constexpr uintmax_t kMaxSize = uintmax_t(64) << 20;
    // Only a regular file of known size gets this far, so the buffer can be sized once.
    const uintmax_t size = checkRegularFile(file, "a MIDI file");
    // The limit is 64 MiB.
    if (size > kMaxSize)
        throw HostError(file.string() + ": " + std::to_string(size) + " bytes is too large for a MIDI file (at most " +
                        std::to_string(kMaxSize) + ")");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw HostError(file.string() + ": cannot open the MIDI file");
    // The parse runs inside the try as well, so running out of memory for the event vectors is
    // reported too.
    try {
        std::vector<uint8_t> data(static_cast<size_t>(size));
        in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size));
        // Fewer bytes than the size reported earlier means the file could not be read in full.
        if (in.bad() || in.gcount() != static_cast<std::streamsize>(size))
            throw HostError(file.string() + ": cannot read the MIDI file (" + std::to_string(in.gcount()) + " of " +
                            std::to_string(size) + " bytes read)");
        return parseMidiFile(data, file.string());
    } catch (const std::bad_alloc&) {
        throw HostError(file.string() + ": out of memory reading the MIDI file (" + std::to_string(size) +
                        " bytes and its events)");
    }
}

} // namespace pmhost::io
