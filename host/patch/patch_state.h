#pragma once
// A patch's state: the values a user set while playing it (on the control window's rows and on
// panels), kept in a small TOML file that a later run applies at its start.
//
//   # Values set while playing routes.toml (pmhost play --save-state); --state applies them.
//   [values]
//   "echo.timeMs" = 250.0
//   "volume.value" = -12.5
//   "keyC.text" = "C"
//
// Each key names a pin as "instance.pin": a processor's input, or a panel's pin. Each value has
// the pin's type (a float pin also takes a whole number). Applied, the values arrive at sample
// 0, after the patch's own values at that time: a processor input's as a timed value, a panel
// pin's as the panel's pin set; a panel's out pin also sends its value on, as the panel would,
// to every pin it is connected to.
//
// Plain data work, one thread.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "patch/patch.h"

namespace pmhost {

struct StateValue {
    PinRef pin;
    std::vector<uint8_t> bytes;  // raw, of the pin's type
};

// The file's text for `values` of `patch` (in the order given; a later value of the same pin
// replaces an earlier one).
std::string stateText(const Patch& patch, const std::vector<StateValue>& values);

// Reads a state file against `patch`, in the file's order. PatchError (file:line:column) for a
// file that is not TOML or holds anything but [values], and for the first key that does not
// match the patch: an instance or pin that is not there, a processor output, a stream, or a
// value of another type ("the state was saved from another patch?").
std::vector<StateValue> readState(const Patch& patch, const std::filesystem::path& file);

// Adds `values` to the patch's start (see above).
void applyState(Patch& patch, const std::vector<StateValue>& values);

// Writes the state file whole (core/replacing_file.h). HostError naming it when that fails.
void writeState(const Patch& patch, const std::vector<StateValue>& values, const std::filesystem::path& file);

} // namespace pmhost
