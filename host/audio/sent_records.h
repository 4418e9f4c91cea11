#pragma once
// Everything a processor sends through its host object, kept in order: values, streaming
// changes and sleep requests, each with the block it came in and its place among all of them.
// The processor runner reports to one, so a test or the validator can read what happened.
//
// Threads: written on the processing thread inside `process` (the bytes are copied during the
// call; recording allocates, outside the allocation count); read between blocks.

#include <cstdint>
#include <vector>

#include "audio/audio_host.h"

namespace pmhost {

struct PinValueRecord {
    int64_t sequence;  // order among all the records
    int64_t block;     // index of the process call it came from
    int32_t offset;
    int32_t pin;
    std::vector<uint8_t> bytes;
};

struct StreamingRecord {
    int64_t sequence;
    int64_t block;
    int32_t offset;
    int32_t pin;
    bool streaming;
};

struct SleepRecord {
    int64_t sequence;
    int64_t block;
};

class SentRecords final : public AudioHostSink {
public:
    SentRecords();

    void pinValue(int32_t blockOffset, int32_t pinIndex, int32_t size, const void* data) override;
    void pinStreaming(int32_t blockOffset, int32_t pinIndex, bool streaming) override;
    void sleepRequested() override;

    // The block the records that follow come from.
    void setBlock(int64_t block) { block_ = block; }

    const std::vector<PinValueRecord>& pinValues() const { return pinValues_; }
    const std::vector<StreamingRecord>& streamingChanges() const { return streaming_; }
    const std::vector<SleepRecord>& sleepRequests() const { return sleeps_; }
    void clearRecords();

private:
    int64_t sequence_ = 0;
    int64_t block_ = 0;
    std::vector<PinValueRecord> pinValues_;
    std::vector<StreamingRecord> streaming_;
    std::vector<SleepRecord> sleeps_;
};

} // namespace pmhost
