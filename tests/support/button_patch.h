#pragma once
// An Orbelle panel joined to its processor by the description's links (a press raises the note
// gate and, through `active`, the mirror, whose output lights the panel), the processor's notes
// steering a Sievelet. The note channel is 2, so a note moves the tone to the second output. The
// live tests play it (the modules copied beside it).

namespace pmtest {

inline constexpr const char* kButtonPatch = R"(
connections = ["gate.midiOut -> router.midiIn"]

[modules]
orbelle = "Orbelle.pmx"
sievelet = "Sievelet.pmx"

[[instance]]
name = "button"
module = "orbelle"
kind = "panel"
size = [100, 60]

[[instance]]
name = "gate"
module = "orbelle"
kind = "processor"

[[instance]]
name = "router"
module = "sievelet"
kind = "processor"

[[input]]
to = "router.audioIn"
signal = "sine:440:0.5"

[[record]]
from = "router.audioOut1"
file = "out1.wav"

[[record]]
from = "router.audioOut2"
file = "out2.wav"

[[event]]
at = 0
to = "gate.midiChannel"
value = 2
)";

} // namespace pmtest
