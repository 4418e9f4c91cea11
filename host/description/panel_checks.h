#pragma once
// Checks of a panel class against its description, for `pmhost info` (ClassCheck).

#include <cstdint>
#include <string>
#include <vector>

#include "description/description_check.h"

namespace pmhost {

// For a panel class: the created panel must take a value of its described type (the default)
// through setPin for every pin the description lists; each id it refuses is reported at the
// pin's line. Processors, and objects answering no panel interface, are left alone. Runs on the caller's thread (the panels' thread).
void checkPanelPins(const ClassUnderCheck& subject, std::vector<Disagreement>& found);

// A value a panel sent on a pin described int, held against the description: outside the
// described limits it is a fault, and when its bits read as an ordinary float (a float pin on an
// int description sends 1.0 as 1065353216) the cause says so. Returns the cause to follow the
// pin's label ("sent 1065353216, outside its described range 0 to 2: ..."), or "" when the value
// is sound or the pin is not an int of 4 bytes.
std::string intValueFault(const PinDescription& pin, const uint8_t* bytes, int32_t size);

} // namespace pmhost
