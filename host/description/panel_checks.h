#pragma once
// Checks of a panel class against its description, for `pmhost info` (ClassCheck).

#include <vector>

#include "description/description_check.h"

namespace pmhost {

// For a panel class: the created panel must take a value of its described type (the default)
// through setPin for every pin the description lists; each id it refuses is reported at the
// pin's line. Processors, and objects answering no panel interface, are left alone. Runs on the caller's thread (the panels' thread).
void checkPanelPins(const ClassUnderCheck& subject, std::vector<Disagreement>& found);

} // namespace pmhost
