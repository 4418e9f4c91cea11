#pragma once
// For test modules: an interface identifier of a test-only contract, given as its 16 bytes in
// memory order (as the contract headers shared with the tests write them).

#include <cstdint>
#include <cstring>

#include "mp_api.h"

namespace pmtest {

inline pmi::MpGuid iidFromBytes(const uint8_t (&bytes)[16])
{
    pmi::MpGuid g;
    std::memcpy(&g, bytes, sizeof g);
    return g;
}

} // namespace pmtest
