#pragma once
// What a live run connects to the sound server: the patch's [live] table (docs/patches.md).
//
//   [live]
//   outputs = ["router.audioOut1", "router.audioOut2"]  # audio outputs -> JACK output ports
//   inputs = ["router.audioIn"]                          # JACK input ports -> audio inputs
//   midi = ["router.midiIn"]                             # JACK MIDI input ports -> MIDI inputs
//
// Each pin is a processor's, named "instance.pin", and becomes a port of that name. Without
// `outputs` the outputs the patch records ([[record]]) play.
//
// Any thread.

#include <string>
#include <string_view>
#include <vector>

#include "patch/patch.h"

namespace pmhost {

struct LivePort {
    PinRef pin;
    std::string name; // "instance.pin", the port's name
};

struct LivePorts {
    std::vector<LivePort> outputs;
    std::vector<LivePort> inputs;
    std::vector<LivePort> midi;
};

// Reads the [live] table of `text`, the TOML of `patch`. PatchError with file:line:column for
// an unknown key, a pin that is not there or not of the kind the list takes, and for a patch
// that ends up with no output to play.
LivePorts readLivePorts(std::string_view text, const Patch& patch);

} // namespace pmhost
