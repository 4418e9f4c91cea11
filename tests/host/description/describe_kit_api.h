#pragma once
// What the classes of the DescribeKit test module answer besides IMpUnknown. Shared by the
// module and the tests: a test-only contract, declared with plain types so both sides agree.

#include <cstdint>

namespace describekit {

// {6C2F9A31-58D4-4B7E-8E15-2A9D4C6B7F02}, as 16 bytes in memory order.
inline constexpr uint8_t kLiveCountIid[16] = {0x31, 0x9A, 0x2F, 0x6C, 0xD4, 0x58, 0x7E, 0x4B,
                                              0x8E, 0x15, 0x2A, 0x9D, 0x4C, 0x6B, 0x7F, 0x02};

// Slots 0-2 IMpUnknown, then:
class ILiveCount {
public:
    virtual int32_t queryInterface(const void* iid, void** out) = 0;
    virtual int32_t addRef() = 0;
    virtual int32_t release() = 0;
    virtual int32_t liveObjects() = 0;  // objects of the module not yet destroyed
};

} // namespace describekit
