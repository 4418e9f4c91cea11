#include "mp_platform.h"

#include <cstdio>
#include <cstdlib>

namespace pmi_sdk {

void assertionFailed(const char* text, const char* file, int line)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n", text, file, line);
    std::fflush(stderr);
    std::abort();
}

void assertionFailedAtPin(const char* text, int pinIndex, const char* file, int line)
{
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %d\n  at pin index %d\n", text, file, line, pinIndex);
    std::fflush(stderr);
    std::abort();
}

} // namespace pmi_sdk
