#pragma once
// Float to 32-bit integer conversion that is defined for every float. A plain cast is
// undefined for NaN and for values beyond the integer range, and panels convert values that
// come straight from the host (pointer positions, layout rectangles, pin values).

#include <cstdint>

namespace pmi_sdk {

// Truncates towards zero; values beyond the range saturate at its ends and NaN gives 0.
// Allocates nothing; usable on any thread.
inline int32_t truncateToInt32(float value)
{
    if (!(value == value))
        return 0;
    // -2^31 is exact in float; 2^31 is the first float above the range.
    if (value <= -2147483648.0f)
        return INT32_MIN;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<int32_t>(value);
}

} // namespace pmi_sdk
