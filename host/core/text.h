#pragma once
// Host-side text helpers: UTF-8 for messages and files, UTF-16 for the boundary.

#include <string>

namespace pmhost {

std::string narrow(const std::u16string& text);  // UTF-16 -> UTF-8 (unpaired surrogates -> U+FFFD)
std::u16string widen(const std::string& text);   // UTF-8 -> UTF-16 (bad bytes -> U+FFFD)

} // namespace pmhost
