#pragma once
// Platform basics shared by the whole framework: the wide character of the binary contract,
// the export of the module entry point, and the checking-build assertion.

#include <cstdint>
#include <string>

namespace pmi {

// Wide text is UTF-16 code units on every platform. Windows' wchar_t is exactly that; on
// other platforms wchar_t is 32-bit, so a 16-bit character type with the same layout is used.
#if defined(_WIN32)
using WideChar = wchar_t;
#define MP_TEXT(literal) L##literal
#else
using WideChar = char16_t;
#define MP_TEXT(literal) u##literal
#endif
using WideString = std::basic_string<WideChar>;

static_assert(sizeof(WideChar) == 2, "wide text must be UTF-16 code units");

} // namespace pmi

#if defined(_WIN32)
#define MP_EXPORT extern "C" __declspec(dllexport)
#else
#define MP_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace pmi_sdk {
// Prints "Assertion failed: <text>" with the place it failed, then aborts the process.
[[noreturn]] void assertionFailed(const char* text, const char* file, int line);
} // namespace pmi_sdk

// Checking builds (NDEBUG not defined) test programming errors and stop with a fixed text;
// optimised builds do not evaluate the condition at all.
#if defined(NDEBUG)
#define MP_ASSERT(condition) ((void)0)
#define MP_ASSERT_MSG(condition, text) ((void)0)
#else
#define MP_ASSERT(condition) \
    ((condition) ? (void)0 : ::pmi_sdk::assertionFailed(#condition, __FILE__, __LINE__))
#define MP_ASSERT_MSG(condition, text) \
    ((condition) ? (void)0 : ::pmi_sdk::assertionFailed(text, __FILE__, __LINE__))
#endif
