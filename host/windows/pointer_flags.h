#pragma once
// The pointer flags the live host's panel windows give drawing panels, on every platform: 0x10
// on the press of the first button (the event that starts a press); while the first button is
// held (and on its press and release), 0x10000 (plain drag) or, with Shift held, 0x40000 (fine
// drag), plus 0x20000 with Control (finer step).

#include <cstdint>

namespace pmhost::pointer_flags {

constexpr int32_t kPressStart = 0x10;
constexpr int32_t kPlainDrag = 0x10000;
constexpr int32_t kFinerStep = 0x20000;
constexpr int32_t kFineDrag = 0x40000;

// The flags for a pointer event: `firstButtonHeld` while the first button is down (or this
// event presses or releases it), `pressStart` on its press.
constexpr int32_t forPointer(bool pressStart, bool firstButtonHeld, bool shift, bool control)
{
    int32_t flags = pressStart ? kPressStart : 0;
    if (pressStart || firstButtonHeld) {
        flags |= shift ? kFineDrag : kPlainDrag;
        if (control)
            flags |= kFinerStep;
    }
    return flags;
}

} // namespace pmhost::pointer_flags
