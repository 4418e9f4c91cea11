#pragma once
// Pin data types and directions as the pins report them and the host's pin descriptions name
// them. Raw values: bool 1 byte, integer and float 4 bytes little-endian, text as UTF-16 code
// units without terminator.

#include <cstdint>

namespace pmi {

enum MpPinDatatype : int32_t {
    MP_DT_TEXT = 1,
    MP_DT_MIDI = 2,
    MP_DT_BOOL = 4,
    MP_DT_AUDIO = 5,
    MP_DT_FLOAT32 = 6,
    MP_DT_INT32 = 8,
};

enum MpPinDirection : int32_t {
    MP_DIR_IN = 0,
    MP_DIR_OUT = 1,
};

} // namespace pmi
