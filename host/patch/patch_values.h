#pragma once
// Values as a patch writes them: MIDI messages in hexadecimal, and pin values checked against
// the limits their description gives.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "description/pin_description.h"

namespace pmhost {

// "90 3C 64" -> the bytes (two hexadecimal digits each, spaces between them optional).
// Throws HostError saying what is wrong; an empty text is an error.
std::vector<uint8_t> midiBytesFromText(std::string_view text);

// Why `value` does not fit the description's limits of `pin` ("" when it fits).
std::string outsideLimits(const PinDescription& pin, const PinValue& value);

} // namespace pmhost
