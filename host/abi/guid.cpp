/*
 * Turns an identifier back into braced text for messages.
 */
#include "abi/guid.h"

#include <cstdio>

namespace pmhost::abi {

std::string toString(const Guid& g)
{
    const uint8_t* b = g.bytes;
    char text[40];
    // Reverses the stored byte order of the first three groups; the last eight bytes print in the
    // order they are stored.
    std::snprintf(text, sizeof text,
                  "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", b[3], b[2],
                  b[1], b[0], b[5], b[4], b[7], b[6], b[8], b[9], b[10], b[11], b[12], b[13], b[14],
                  b[15]);
    return text;
}

} // namespace pmhost::abi
