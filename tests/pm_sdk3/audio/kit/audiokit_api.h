#pragma once
// What the AudioKit test processors answer besides the framework's interfaces: a probe through
// which a test reads what happened inside a processor and steers it. A test-only contract,
// declared with plain types so the module and the tests agree without sharing other headers.
// The processors log into fixed storage, so logging allocates nothing inside `process`.

#include <cstdint>

namespace audiokit {

// {6B0F4C3A-2D71-4E88-9B5A-1C3E5F7A9D21}, as 16 bytes in memory order.
inline constexpr uint8_t kProbeIid[16] = {0x3A, 0x4C, 0x0F, 0x6B, 0x71, 0x2D, 0x88, 0x4E,
                                          0x9B, 0x5A, 0x1C, 0x3E, 0x5F, 0x7A, 0x9D, 0x21};

// What a log entry records.
enum Happening : int32_t {
    kBegin = 1,           // first pass: pin, kind, time
    kDeliver = 2,         // second pass
    kEnd = 3,             // third pass
    kPinsChanged = 4,     // a: bit n set when input pin n shows updatedNow
    kRender = 5,          // a: frames, b: finalSpan, c: which render function (1 main, 2 other)
    kStreamingChange = 6, // a: nowStreaming, b: streamingPinCount afterwards
    kMidi = 7,            // pin, a: size, b: where the bytes are (1 inline, 2 at data), c: first 4 bytes
    kInitialOutputs = 8,  // sendInitialOutputs started
    kHandler = 9,         // a pin's own handler ran: pin, kind
    kMessage = 10,        // a: entry (1 primary, 2 IMpPlugin2), b: messageId, c: size
};

struct LogEntry {
    int32_t what;
    int32_t pin;
    int32_t kind;
    int32_t time;
    int32_t blockOffset; // the processor's blockOffset when it happened
    int32_t a;
    int32_t b;
    int32_t c;
};

// query(what, arg)
enum Query : int32_t {
    kValue = 1,             // value of control input or output `arg` (bool and int pins)
    kUpdated = 2,           // updatedNow of pin `arg`
    kStreaming = 3,         // streamingNow of audio pin `arg`
    kPinIndex = 4,          // the index stored in pin member `arg` (member order, see each class)
    kHandlerKind = 5,       // pin `arg`: 0 no handler, 1 its default handler, 2 another one
    kHasHost = 6,
    kHasHostExtra = 7,
    kMessageGuard = 8,
    kStreamingPinCount = 9,
    kSamplesUntilSleep = 10,
    kSleepMode = 11,
    kCurrentRender = 12,    // 0 sleepWatch, 1 the selected one, 2 another
    kLogOverflow = 13,      // entries that did not fit
    kNamedHeld = 14,        // objects opened by name that the processor holds
};

// command(what, arg)
enum Command : int32_t {
    kSelectRender = 1,      // arg: 0 renderNothing, 1 main render, 2 other render
    kSetSleepMode = 2,      // arg: 0 or 1
    kTakeHostReference = 3, // addRef on the host without ever releasing it (a leak)
    kDropHostReference = 4, // one release on the host too many (an over-release)
    kReleaseNamed = 5,      // releases the objects opened by name
};

// text(what, in, out, capacity) -> length written to out, or a result
enum TextCommand : int32_t {
    kLookupName = 1, // in: UTF-8 name; out: the framework's lookupName answer
    kOpenNamed = 2,  // in: UTF-8 name; returns 1 when an IMpHostNamedObject came back (kept)
    kTextValue = 3,  // out: the text input's value as UTF-8
};

// Slots 0-2 IMpUnknown, then:
class IProbe {
public:
    virtual int32_t queryInterface(const void* iid, void** out) = 0;
    virtual int32_t addRef() = 0;
    virtual int32_t release() = 0;
    virtual int32_t logSize() = 0;
    virtual const LogEntry* logEntry(int32_t index) = 0; // valid until clearLog
    virtual void clearLog() = 0;
    virtual int32_t query(int32_t what, int32_t arg) = 0;
    virtual int32_t command(int32_t what, int32_t arg) = 0;
    virtual int32_t text(int32_t what, const char* in, char* out, int32_t capacity) = 0;
};

// Pin indices of each processor, in registration order.
namespace zoo { // "Pin Zoo": a pin of every kind
enum : int32_t { boolIn, boolOut, intIn, intOut, audioIn, audioOut, midiIn, midiOut, midiHandled, count };
}
namespace sleepy { // "Sleepy": sleep and streaming
enum : int32_t { outStreaming, mode, audioOut, count };
// values of `mode`
enum : int32_t { modeNone = 0, modeAlwaysWatch = 1, modeNeverSleep = 2, modeExtendAwake = 3 };
}
namespace text { // "Text Pins"
enum : int32_t { textIn, textOut, assignForm, count };
}
namespace allocator { // "Allocator": allocates inside process on request
enum : int32_t { how, count };
enum : int32_t { none = 0, withNew = 1, withMalloc = 2, withVector = 3 };
}

} // namespace audiokit
