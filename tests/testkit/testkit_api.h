#pragma once
// What the test module's classes answer besides the framework's interfaces. Shared by the test
// module and the tests: a test-only contract, declared with plain types so both sides agree.

#include <cstdint>

namespace testkit {

// {5E1D7A10-0C3B-4E5F-9A21-7B3C2D1E0F01}, as 16 bytes in memory order.
inline constexpr uint8_t kIdentityIid[16] = {0x10, 0x7A, 0x1D, 0x5E, 0x3B, 0x0C, 0x5F, 0x4E,
                                             0x9A, 0x21, 0x7B, 0x3C, 0x2D, 0x1E, 0x0F, 0x01};

// Which test class an object is, so a test can tell the creators apart.
enum ClassTag : int32_t {
    kProcessorLike = 1,  // implements IMpLegacyInitialization
    kPanelLike = 2,      // does not
    kDuplicateFirst = 3,
    kDuplicateSecond = 4,
};

// Slots 0-2 IMpUnknown, then:
class IIdentity {
public:
    virtual int32_t queryInterface(const void* iid, void** out) = 0;
    virtual int32_t addRef() = 0;
    virtual int32_t release() = 0;
    virtual int32_t classTag() = 0;
    virtual int32_t hostCalls() = 0; // how many times setHost ran
};

} // namespace testkit
