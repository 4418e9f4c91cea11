#pragma once
// Checks of a processor class against its description, for `pmhost info` (ClassCheck).

#include <vector>

#include "description/description_check.h"

namespace pmhost {

// For a processor class: a processor of its own, created and attached to a host as the host
// runs one (setHost, open), must accept every pin the description lists in attachBuffer.
// Reports, at the <plugin> line, a processor that does not answer IMpPlugin2 or fails setHost
// or open, and at the pin's line every pin index attachBuffer rejects. Panels are left alone.
// Runs on the caller's thread; the processor it creates is released before it returns.
void checkProcessorPins(const ClassUnderCheck& subject, std::vector<Disagreement>& found);

} // namespace pmhost
