/*
 * Records each call a processor makes through its host sink in one of three lists. Each record
 * gets a sequence number shared by all three lists, plus the block last set with setBlock, so the
 * lists can be merged back into call order.
 */
#include "audio/sent_records.h"

#include "core/allocation_counter.h"

namespace pmhost {

SentRecords::SentRecords()
{
    // Room for typical runs, so recording rarely reallocates.
    pinValues_.reserve(1024);
    streaming_.reserve(256);
    sleeps_.reserve(256);
}

void SentRecords::pinValue(int32_t blockOffset, int32_t pinIndex, int32_t size, const void* data)
{
    AllocationCounter::Pause pause;
    // The bytes are copied now because data is read only during the call. A size of zero or a null
    // pointer leaves the bytes empty.
    PinValueRecord record{sequence_++, block_, blockOffset, pinIndex, {}};
    if (size > 0 && data) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        record.bytes.assign(bytes, bytes + size);
    }
    pinValues_.push_back(std::move(record));
}

void SentRecords::pinStreaming(int32_t blockOffset, int32_t pinIndex, bool streaming)
{
    AllocationCounter::Pause pause;
    streaming_.push_back({sequence_++, block_, blockOffset, pinIndex, streaming});
}

void SentRecords::sleepRequested()
{
    AllocationCounter::Pause pause;
    sleeps_.push_back({sequence_++, block_});
}

void SentRecords::clearRecords()
{
    // sequence_ and block_ keep counting, so sequence numbers stay unique across clears.
    pinValues_.clear();
    streaming_.clear();
    sleeps_.clear();
}

} // namespace pmhost
