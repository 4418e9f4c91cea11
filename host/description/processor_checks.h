#pragma once
// Checks of a processor class against its description, for `pmhost info` (ClassCheck).

#include <optional>
#include <string>
#include <vector>

#include "description/description_check.h"

namespace pmhost {

// A processor that registers fewer pins than described has usually lost an initializePin in
// the middle: every pin after the lost one moves down an index. The first `registered` pins
// are run through the start of processing (kind 104 only) and what each announces (a value of
// some size, streaming, or nothing) is held against the described pin of its index. Returns
// the first pin whose type disagrees, its description line and the cause to follow the pin's
// name: "is described float in, but the processor's pin 1 is an audio output: is an
// initializePin missing before it?"; nullopt when everything announced agrees (or the processor
// cannot be run). Runs the processor on the caller's thread.
struct PinShift {
    int32_t index = 0;
    int line = 0;
    std::string cause;
};
std::optional<PinShift> firstShiftedPin(const ModuleLibrary& library, const PluginDescription& plugin,
                                        int32_t registered);

// For a processor class: a processor of its own, created and attached to a host as the host
// runs one (setHost, open), must accept every pin the description lists in attachBuffer.
// Reports, at the <plugin> line, a processor that does not answer IMpPlugin2 or fails setHost
// or open, and at the pin's line every pin index attachBuffer rejects; when the first pins
// show an initializePin lost in the middle (firstShiftedPin), that pin alone. Panels are left
// alone.
// Runs on the caller's thread; the processor it creates is released before it returns.
void checkProcessorPins(const ClassUnderCheck& subject, std::vector<Disagreement>& found);

} // namespace pmhost
