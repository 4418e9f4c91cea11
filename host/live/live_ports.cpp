/*
 * Turns the patch's live table into the ports to open, filling in each recorded pin once as an
 * output when the table names none, and refuses a patch still without an output.
 */
#include "live/live_ports.h"

#include <algorithm>

#include "patch/patch_reader.h"

namespace pmhost {

LivePorts livePorts(const Patch& patch)
{
    LivePorts ports{patch.live.outputs, patch.live.inputs, patch.live.midi};
    // Every recorded pin, once, as an output to hear.
    if (!patch.live.outputsListed)
        for (const RecordedOutput& r : patch.outputs)
            for (const PinRef& pin : r.from)
                if (std::none_of(ports.outputs.begin(), ports.outputs.end(),
                                 [&](const LivePort& p) { return p.pin == pin; }))
                    ports.outputs.push_back({pin, patch.pinName(pin)});
    // When outputsListed is set no recorded pins are added, so the listed outputs alone must be
    // non-empty.
    if (ports.outputs.empty())
        throw PatchError(patch.file, {},
                         "the patch has no live output: list the audio outputs to hear in [live] outputs = "
                         "[\"instance.pin\", ...], or record some with [[record]] (docs/patches.md)");
    return ports;
}

} // namespace pmhost
