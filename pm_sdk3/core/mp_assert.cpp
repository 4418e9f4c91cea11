/*
 * Reports a failed checking-build assertion on standard error, then aborts the whole process.
 */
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

} // namespace pmi_sdk
