#pragma once
// The record of everything that crossed the host during a run: every value, streaming change
// and MIDI message, with its sample time, the pin that sent it and the pin it went to. The
// engine adds entries on the processing thread without allocating (within the capacity given
// at construction); the caller writes them out between blocks as JSON lines and clears them.
//
// One line per delivery, keys in this order:
//   {"sample":64,"kind":"value","from":"gate.mirrorOut","to":"button.lit","value":true}
//   {"sample":65,"kind":"midi","from":"gate.midiOut","to":"router.midiIn","bytes":"90 3C 64"}
//   {"sample":0,"kind":"streaming","from":"router.audioOut1","to":null,"streaming":true}
// "from" is "patch" for what the patch itself feeds in, "controls" for what the user set in the
// control window of a live run, or the name of an outside source (a live run's JACK MIDI port,
// "pmhost:router.midiIn"); "to" is null for an output that goes nowhere. A live run that
// replaces a rebuilt module's processors logs where the new ones took over, then every value
// the new ones were given again ("from":"reload"):
//   {"sample":24576,"kind":"reload","module":"dc","file":"Dc.pmx"}
//   {"sample":24576,"kind":"value","from":"reload","to":"dc.gain","value":0.5}
// Values are written by the pin's type (bool, whole number, number, text); numbers
// in the shortest form that reads back the same float, so the same run gives the same bytes.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "patch/patch.h"

namespace pmhost {

enum class LogKind : int32_t { Value, Midi, Streaming, Reload };

// A value's sender when it is not a pin (PinRef::instance): the patch itself, or the control
// window of a live run.
inline constexpr int32_t kFromPatch = -1;
inline constexpr int32_t kFromControls = -2;
// The values a reloaded processor is given again; and, with LogKind::Reload, the reload itself,
// `from.pin` the patch's module that was replaced.
inline constexpr int32_t kFromReload = -3;

// An outside source (EventLog::addSource); `from.pin` is the index addSource returned.
inline constexpr int32_t kOutsideSource = -4;

struct LogEntry {
    int64_t sample = 0;
    LogKind kind = LogKind::Value;
    PinRef from;  // instance kFromPatch, kFromControls, kFromReload or kOutsideSource: not a pin
    PinRef to;    // instance -1: nowhere
    bool streaming = false;
    uint32_t offset = 0;  // of the bytes in the log's store
    int32_t size = 0;
};

class EventLog {
public:
    // `fixedCapacity`: entries past the capacity are refused and counted (lost()) instead of
    // making room (the real-time path).
    explicit EventLog(const Patch& patch, size_t entries = 4096, size_t bytes = 65536, bool fixedCapacity = false);

    // Before the run: an outside source of values or messages, named in the log as `name`.
    // Returns the PinRef to log them from.
    PinRef addSource(std::string name);

    // Processing thread. Allocates only when the capacity is exceeded, and never when fixed.
    void add(int64_t sample, LogKind kind, PinRef from, PinRef to, const uint8_t* data, int32_t size,
             bool streaming = false);
    // Entries refused because the log was full (fixedCapacity), over its life.
    uint64_t lost() const { return lost_; }

    const std::vector<LogEntry>& entries() const { return entries_; }
    const uint8_t* bytes(const LogEntry& e) const { return bytes_.data() + e.offset; }
    // The entries as JSON lines, in the order they were added.
    void writeJsonLines(std::ostream& out) const;
    // One entry's value as text for people: true, 12, 0.5, "text", 90 3C 64.
    std::string valueText(const LogEntry& e) const;
    void clear();

private:
    PinType typeOf(const LogEntry& e) const;

    const Patch& patch_;
    std::vector<LogEntry> entries_;
    std::vector<uint8_t> bytes_;
    std::vector<std::string> sources_;
    bool fixed_ = false;
    uint64_t lost_ = 0;
};

} // namespace pmhost
