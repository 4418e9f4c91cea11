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
// The table is read with the rest of the patch, through the same screen and reader, and its
// faults are reported as the patch's are. Any thread.

#include <vector>

#include "patch/patch.h"

namespace pmhost {

struct LivePorts {
    std::vector<LivePort> outputs;
    std::vector<LivePort> inputs;
    std::vector<LivePort> midi;
};

// The ports of the patch's [live] table, read with the patch (patch_reader.h); without
// "outputs", every recorded pin once. PatchError naming the file for a patch that ends up with
// no output to play.
LivePorts livePorts(const Patch& patch);

} // namespace pmhost
