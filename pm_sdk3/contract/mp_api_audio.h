#pragma once
// The binary contract of audio processors: the timed event record, the processor's interfaces
// and the host's audio services. Only declarations the host depends on belong here. Threads,
// states and pointer words as mp_api.h defines them; each identifier sits above its interface.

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

// {2B0DFC7E-A539-49CD-B72D-32FF9DF0D9E4}
inline constexpr MpGuid IID_IMpPlugin{0x2B0DFC7E, 0xA539, 0x49CD, {0xB7, 0x2D, 0x32, 0xFF, 0x9D, 0xF0, 0xD9, 0xE4}};
// The processor's primary interface (with the host given through IMpLegacyInitialization).
class IMpPlugin : public IMpUnknown {
public:
    // [setup; hosted] Once, before the first block.
    virtual int32_t open() = 0;
    // [setup or processing between blocks; hosted or later] Gives an audio pin its sample
    // buffer: kept, host-owned, valid until the next attachBuffer for that pin or the
    // processor's end. -1 when no pin has the index.
    virtual int32_t attachBuffer(int32_t pinIndex, float* buffer) = 0;
    // [processing; open] Processes one block of `sampleFrames` samples. `events` borrowed: the
    // first event record, or null; the records and their data are valid during the call only.
    virtual void process(int32_t sampleFrames, const MpBlockEvent* events) = 0;
    // [processing; hosted or later] A message from the host; `data` borrowed, the arguments
    // pass through the framework unchanged.
    virtual int32_t acceptMessage(int32_t messageId, int32_t size, void* data) = 0;
};

// {1E07E3E8-8118-457F-A63C-D4F282A0F519}
inline constexpr MpGuid IID_IMpPlugin2{0x1E07E3E8, 0x8118, 0x457F, {0xA6, 0x3C, 0xD4, 0xF2, 0x82, 0xA0, 0xF5, 0x19}};
// The processor's second-generation interface: the host is given through the object itself.
class IMpPlugin2 : public IMpUnknown {
public:
    // [setup; created] `host` borrowed; the processor takes its own references from it (the
    // audio services below) and keeps them until destroyed. -2 when the host lacks IMpHostAudio.
    virtual int32_t setHost(IMpUnknown* host) = 0;
    // As IMpPlugin.
    virtual int32_t open() = 0;
    virtual int32_t attachBuffer(int32_t pinIndex, float* buffer) = 0;
    virtual void process(int32_t sampleFrames, const MpBlockEvent* events) = 0;
    // The second entry of the message pair (primary slot 6 is the first).
    virtual int32_t acceptMessage(int32_t messageId, int32_t size, void* data) = 0;
};

// {4F1B532F-3C46-4927-A498-614867425BE7}
inline constexpr MpGuid IID_IMpHostAudio{0x4F1B532F, 0x3C46, 0x4927, {0xA4, 0x98, 0x61, 0x48, 0x67, 0x42, 0x5B, 0xE7}};
// The host's audio services, held by every processor from setHost to its end. Called by the
// processor, on the processing thread from within `process` (and the notifications it calls),
// except lookupNameWide. Slots the framework never calls are kept so the later ones stay in place.
class IMpHostAudio : public IMpUnknown {
public:
    // [processing; in process] `data` borrowed: the host reads `size` bytes during the call;
    // they stay the processor's.
    virtual int32_t setPinValue(int32_t blockOffset, int32_t pinIndex, int32_t size, const void* data) = 0;
    // [processing; in process]
    virtual int32_t setPinStreaming(int32_t blockOffset, int32_t pinIndex, bool streaming) = 0;
    // [processing; in process] The processor renders nothing more in the current block; the
    // result is ignored.
    virtual int32_t requestSleep() = 0;
    virtual int32_t reservedSlot6() = 0;
    // [processing; in process] `samples` borrowed: the host writes the number of samples still
    // to render before sleep may be requested.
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
    // [setup or processing; hosted or later] `name` and `buffer` borrowed: the host writes a
    // zero-terminated answer of at most `capacity` characters into `buffer`.
    virtual int32_t lookupNameWide(const WideChar* name, int32_t capacity, WideChar* buffer) = 0;
};

// {87CCD426-71D7-414E-A9A6-5ADCA81C7420}
inline constexpr MpGuid IID_IMpHostAudioExtra{0x87CCD426, 0x71D7, 0x414E, {0xA9, 0xA6, 0x5A, 0xDC, 0xA8, 0x1C, 0x74, 0x20}};
// Obtained in setHost and held by every processor until its end; the framework calls nothing on it.
class IMpHostAudioExtra : public IMpUnknown {
};

// {B486F4DE-9010-4AA0-9D0C-DCD9F8879257}
inline constexpr MpGuid IID_IMpHostLookup{0xB486F4DE, 0x9010, 0x4AA0, {0x9D, 0x0C, 0xDC, 0xD9, 0xF8, 0x87, 0x92, 0x57}};
// Name services, asked for on each use and released afterwards.
class IMpHostLookup : public IMpUnknown {
public:
    // [setup or processing; hosted or later] `name` and `result` borrowed; the host calls
    // setText on `result` with its answer.
    virtual int32_t lookupName(const char* name, IString* result) = 0;
    // [setup or processing; hosted or later] `name` borrowed; *object: new ref, or null.
    virtual int32_t openNamed(const char* name, IMpUnknown** object) = 0;
};

// {CEA854B2-E0B9-4858-9231-77F20EB01020}
inline constexpr MpGuid IID_IMpHostNamedObject{0xCEA854B2, 0xE0B9, 0x4858, {0x92, 0x31, 0x77, 0xF2, 0x0E, 0xB0, 0x10, 0x20}};
// What an object opened by name offers a processor; the framework only asks for it.
class IMpHostNamedObject : public IMpUnknown {
};

} // namespace pmi
