/*
 * Declares, apart from the framework, the binary contract between the host and audio processors:
 * interface identifiers, event kind codes, pin type and direction codes, the event record and the
 * virtual tables of the processor and host interfaces. Events reach process as a list of
 * BlockEvent records chained through next. The number after each virtual method is its slot in the
 * table, so declaration order is part of the contract: inserting or moving one shifts every later
 * slot.
 */
#pragma once
// The host's view of audio processors: the event record it lays out, the processor interfaces
// it calls and the audio services it implements. Declared independently of the framework.

#include <cstddef>
#include <cstdint>

#include "abi/core.h"

namespace pmhost::abi {

// Each identifier names one interface when asking an IMpUnknown for it, so these values must not
// change.
inline constexpr Guid kIMpPlugin = guid("{2B0DFC7E-A539-49CD-B72D-32FF9DF0D9E4}");
inline constexpr Guid kIMpPlugin2 = guid("{1E07E3E8-8118-457F-A63C-D4F282A0F519}");
inline constexpr Guid kIMpHostAudio = guid("{4F1B532F-3C46-4927-A498-614867425BE7}");
inline constexpr Guid kIMpHostAudioExtra = guid("{87CCD426-71D7-414E-A9A6-5ADCA81C7420}");
inline constexpr Guid kIMpHostLookup = guid("{B486F4DE-9010-4AA0-9D0C-DCD9F8879257}");
inline constexpr Guid kIMpHostNamedObject = guid("{CEA854B2-E0B9-4858-9231-77F20EB01020}");

// Event kinds.
inline constexpr int32_t kEventPinValue = 100;
inline constexpr int32_t kEventStreamingStart = 101;
inline constexpr int32_t kEventStreamingStop = 102;
inline constexpr int32_t kEventPinMessage = 103;
inline constexpr int32_t kEventStart = 104;

// Pin data types and directions.
namespace pin_type {
inline constexpr int32_t text = 1;
inline constexpr int32_t midi = 2;
inline constexpr int32_t boolean = 4;
inline constexpr int32_t audio = 5;
inline constexpr int32_t float32 = 6;
inline constexpr int32_t int32 = 8;
} // namespace pin_type
namespace pin_direction {
inline constexpr int32_t in = 0;
inline constexpr int32_t out = 1;
} // namespace pin_direction

// The 40-byte event record: data of up to 8 bytes inline (data null), else pointed to.
struct BlockEvent {
    // kind is one of the kEvent codes above, and pinIndex is the pin the event concerns.
    int32_t time;
    int32_t kind;
    int32_t pinIndex;
    int32_t size;
    // A payload of 8 bytes or less sits here with data null; a larger one is read through data.
    uint8_t inlineData[8];
    const uint8_t* data;
    // Chains the block's events, so process gets them all as one list from its first record.
    const BlockEvent* next;
};
// The offsets hold only for 8-byte pointers; with 4-byte pointers next would sit at 28 and the
// record would be 32 bytes.
static_assert(sizeof(void*) == 8);
static_assert(sizeof(BlockEvent) == 40);
static_assert(offsetof(BlockEvent, time) == 0 && offsetof(BlockEvent, kind) == 4 &&
              offsetof(BlockEvent, pinIndex) == 8 && offsetof(BlockEvent, size) == 12 &&
              offsetof(BlockEvent, inlineData) == 16 && offsetof(BlockEvent, data) == 24 &&
              offsetof(BlockEvent, next) == 32);

class IMpPlugin : public IMpUnknown {
public:
    virtual int32_t open() = 0;                                          // 3
    virtual int32_t attachBuffer(int32_t pinIndex, float* buffer) = 0;   // 4
    virtual void process(int32_t sampleFrames, const BlockEvent* events) = 0; // 5
    virtual int32_t acceptMessage(int32_t messageId, int32_t size, void* data) = 0; // 6
};

// Has the same methods as IMpPlugin, with setHost at slot 3, which pushes every later method one
// slot on; the host must use the table of the identifier the processor answered to.
class IMpPlugin2 : public IMpUnknown {
public:
    virtual int32_t setHost(IMpUnknown* host) = 0;                       // 3
    virtual int32_t open() = 0;                                          // 4
    virtual int32_t attachBuffer(int32_t pinIndex, float* buffer) = 0;   // 5
    virtual void process(int32_t sampleFrames, const BlockEvent* events) = 0; // 6
    virtual int32_t acceptMessage(int32_t messageId, int32_t size, void* data) = 0; // 7
};

class IMpHostAudio : public IMpUnknown {
public:
    virtual int32_t setPinValue(int32_t blockOffset, int32_t pinIndex, int32_t size, const void* data) = 0; // 3
    virtual int32_t setPinStreaming(int32_t blockOffset, int32_t pinIndex, bool streaming) = 0; // 4
    virtual int32_t requestSleep() = 0;                                  // 5
    // Unused slots are still declared so that lookupNameWide stays at slot 17.
    virtual int32_t slot6() = 0;                                         // 6 (unused)
    virtual int32_t getSleepCountdown(int32_t* samples) = 0;             // 7
    virtual int32_t slot8() = 0;                                         // 8-16 (unused)
    virtual int32_t slot9() = 0;
    virtual int32_t slot10() = 0;
    virtual int32_t slot11() = 0;
    virtual int32_t slot12() = 0;
    virtual int32_t slot13() = 0;
    virtual int32_t slot14() = 0;
    virtual int32_t slot15() = 0;
    virtual int32_t slot16() = 0;
    virtual int32_t lookupNameWide(const wchar16* name, int32_t capacity, wchar16* buffer) = 0; // 17
};

// Declares nothing of its own, so only IMpUnknown's methods can be called through it.
class IMpHostAudioExtra : public IMpUnknown {
};

class IMpHostLookup : public IMpUnknown {
public:
    virtual int32_t lookupName(const char* name, IString* result) = 0;      // 3
    virtual int32_t openNamed(const char* name, IMpUnknown** object) = 0;   // 4
};

class IMpHostNamedObject : public IMpUnknown {
};

} // namespace pmhost::abi
