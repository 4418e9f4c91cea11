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

// Pins registered in another order than described (two initializePin lines, or two <pin>
// lines, swapped): every described pin is accepted, yet types disagree. Outputs show it in what
// they announce at the start of processing; an audio input in the sleep it prevents: with every
// input settled a processor that sleeps must stay awake while a real audio input streams, so a
// described audio input whose streaming leaves the processor asleep is a control or MIDI pin in
// the code. Returns the first such pin and the cause to follow its name ("is described audio in,
// but the processor's pin 0 ignores streaming: ..."); nullopt when nothing disagrees or nothing
// can tell (a processor that never sleeps). Every pin gets a buffer, so a swapped audio pin reads
// no missing buffer. Runs the processor on the caller's thread.
std::optional<PinShift> firstSwappedPin(const ModuleLibrary& library, const PluginDescription& plugin);

// For a processor class: a processor of its own, created and attached to a host as the host
// runs one (setHost, open), must accept every pin the description lists in attachBuffer.
// Reports, at the <plugin> line, a processor that does not answer IMpPlugin2 or fails setHost
// or open, and at the pin's line every pin index attachBuffer rejects; when the first pins
// show an initializePin lost in the middle (firstShiftedPin), that pin alone; when every pin is
// accepted, the first whose type disagrees (firstSwappedPin). Panels are left alone.
// Runs on the caller's thread; the processor it creates is released before it returns.
void checkProcessorPins(const ClassUnderCheck& subject, std::vector<Disagreement>& found);

} // namespace pmhost
