#pragma once
// The binary contract of audio processors: the timed event record, the processor's interfaces
// and the host's audio services. Only declarations the host depends on belong here.
//
// Threads: the host calls setHost, open, attachBuffer, process and acceptMessage from its
// processing thread (or from one thread before processing starts), one call at a time.

#include <cstddef>
#include <cstdint>

#include "mp_api.h"

namespace pmi {

static_assert(sizeof(void*) == 8, "the event record is laid out for 64-bit processes");

// Event kinds of MpBlockEvent::kind.
enum MpEventKind : int32_t {
    MP_EVENT_PIN_VALUE = 100,       // data: the pin's new value in its raw form
    MP_EVENT_STREAMING_START = 101, // the signal at an input pin starts changing
    MP_EVENT_STREAMING_STOP = 102,  // the signal at an input pin settles
    MP_EVENT_PIN_MESSAGE = 103,     // data: a message for the pin (MIDI bytes)
    MP_EVENT_START = 104,           // start of processing
};

// One timed event of a block. Laid out and owned by the host; valid during `process` only.
// The data is `size` bytes at `data`, or at `inlineData` (at most 8 bytes) when `data` is null.
// The events of a block form a list in non-decreasing `time` order.
struct MpBlockEvent {
    int32_t time;      // sample offset within the block
    int32_t kind;      // MpEventKind
    int32_t pinIndex;  // the pin the event is for (kinds 100-103)
    int32_t size;      // number of data bytes
    uint8_t inlineData[8];
    const uint8_t* data;
    const MpBlockEvent* next;
};
static_assert(sizeof(MpBlockEvent) == 40);
static_assert(offsetof(MpBlockEvent, time) == 0);
static_assert(offsetof(MpBlockEvent, kind) == 4);
static_assert(offsetof(MpBlockEvent, pinIndex) == 8);
static_assert(offsetof(MpBlockEvent, size) == 12);
static_assert(offsetof(MpBlockEvent, inlineData) == 16);
static_assert(offsetof(MpBlockEvent, data) == 24);
static_assert(offsetof(MpBlockEvent, next) == 32);

// The processor's primary interface.
class IMpPlugin : public IMpUnknown {
public:
    // Called once the host is known, before processing starts.
    virtual int32_t open() = 0;
    // Gives an audio pin its sample buffer (host-owned; valid until the next attachBuffer for
    // that pin). -1 when no pin has the index.
    virtual int32_t attachBuffer(int32_t pinIndex, float* buffer) = 0;
    // Processes one block. `events` is the first event record (host-owned, valid during the
    // call only) or null.
    virtual void process(int32_t sampleFrames, const MpBlockEvent* events) = 0;
    // A message from the host; the arguments pass through the framework unchanged.
    virtual int32_t acceptMessage(int32_t messageId, int32_t size, void* data) = 0;
};

class IMpPlugin2 : public IMpUnknown {
public:
    // `host` stays owned by the caller; the processor takes its own references from it.
    virtual int32_t setHost(IMpUnknown* host) = 0;
    virtual int32_t open() = 0;
    virtual int32_t attachBuffer(int32_t pinIndex, float* buffer) = 0;
    virtual void process(int32_t sampleFrames, const MpBlockEvent* events) = 0;
    // The second entry of the message pair (primary slot 6 is the first).
    virtual int32_t acceptMessage(int32_t messageId, int32_t size, void* data) = 0;
};

// The host's audio services, held by every processor. Called only from within `process` or the
// notifications it calls, except lookupNameWide (any time after setHost). Slots the framework
// never calls are kept so the later ones stay in place.
class IMpHostAudio : public IMpUnknown {
public:
    // The host reads `size` bytes at `data` during the call; they stay the processor's.
    virtual int32_t setPinValue(int32_t blockOffset, int32_t pinIndex, int32_t size, const void* data) = 0;
    virtual int32_t setPinStreaming(int32_t blockOffset, int32_t pinIndex, bool streaming) = 0;
    // The processor renders nothing more in the current block; the result is ignored.
    virtual int32_t requestSleep() = 0;
    virtual int32_t reservedSlot6() = 0;
    // The host writes the number of samples still to render before sleep may be requested.
    virtual int32_t getSleepCountdown(int32_t* samples) = 0;
    virtual int32_t reservedSlot8() = 0;
    virtual int32_t reservedSlot9() = 0;
    virtual int32_t reservedSlot10() = 0;
    virtual int32_t reservedSlot11() = 0;
    virtual int32_t reservedSlot12() = 0;
    virtual int32_t reservedSlot13() = 0;
    virtual int32_t reservedSlot14() = 0;
    virtual int32_t reservedSlot15() = 0;
    virtual int32_t reservedSlot16() = 0;
    // The host writes a zero-terminated answer of at most `capacity` characters into `buffer`
    // (caller-owned).
    virtual int32_t lookupNameWide(const WideChar* name, int32_t capacity, WideChar* buffer) = 0;
};

// Obtained and held by every processor; the framework calls nothing on it.
class IMpHostAudioExtra : public IMpUnknown {
};

// Name services, asked for on each use and released afterwards.
class IMpHostLookup : public IMpUnknown {
public:
    // The host calls setText on `result` (caller-owned) with its answer.
    virtual int32_t lookupName(const char* name, IString* result) = 0;
    // The host stores a new reference (owned by the caller) or null in *object.
    virtual int32_t openNamed(const char* name, IMpUnknown** object) = 0;
};

// What an object opened by name offers a processor; the framework only asks for it.
class IMpHostNamedObject : public IMpUnknown {
};

} // namespace pmi
