#pragma once
// The host's own view of interface identifiers. Written from the braced text form and parsed at
// compile time, independently of the framework's declarations, so that a wrong byte on either
// side shows up as a failed query.

#include <cstdint>
#include <cstring>
#include <string>

namespace pmhost::abi {

// Aligned as the identifier record of the binary contract (a 32-bit value first), which is how
// modules read it: an identifier the host passes is at least 4-byte aligned.
struct alignas(4) Guid {
    uint8_t bytes[16];
};
static_assert(sizeof(Guid) == 16 && alignof(Guid) == 4);

inline bool operator==(const Guid& a, const Guid& b) noexcept
{
    return std::memcmp(a.bytes, b.bytes, 16) == 0;
}

namespace detail {
constexpr uint8_t hexDigit(char c)
{
    if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<uint8_t>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
    throw "bad hex digit in interface identifier";
}
constexpr uint8_t hexByte(const char* s) { return static_cast<uint8_t>(hexDigit(s[0]) << 4 | hexDigit(s[1])); }
} // namespace detail

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}": the first three groups are stored least significant
// byte first, the last eight bytes in text order.
consteval Guid guid(const char (&text)[39])
{
    Guid g{};
    const char* t = text + 1;
    for (int i = 0; i < 4; ++i) g.bytes[i] = detail::hexByte(t + (3 - i) * 2);
    for (int i = 0; i < 2; ++i) g.bytes[4 + i] = detail::hexByte(t + 9 + (1 - i) * 2);
    for (int i = 0; i < 2; ++i) g.bytes[6 + i] = detail::hexByte(t + 14 + (1 - i) * 2);
    for (int i = 0; i < 2; ++i) g.bytes[8 + i] = detail::hexByte(t + 19 + i * 2);
    for (int i = 0; i < 6; ++i) g.bytes[10 + i] = detail::hexByte(t + 24 + i * 2);
    return g;
}

// Braced text form of an identifier, for messages.
std::string toString(const Guid& g);

} // namespace pmhost::abi
