// UTF-8 <-> UTF-16 conversions. Windows uses the system codec; elsewhere a codec with the same
// replacement behaviour: each maximal ill-formed subpart becomes one U+FFFD, an unpaired
// surrogate is encoded as U+FFFD.

#include "mp_string.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace pmi_sdk {

#if defined(_WIN32)

pmi::WideString utf8ToWide(const char* bytes, size_t length)
{
    pmi::WideString result;
    if (length == 0)
        return result;
    // A first call with no output buffer only measures the UTF-16 length; with flags 0, ill-formed
    // input is replaced rather than rejected. A result of 0 means failure, and the empty string is
    // returned.
    const int count = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(length), nullptr, 0);
    if (count <= 0)
        return result;
    result.resize(static_cast<size_t>(count));
    MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(length), result.data(), count);
    return result;
}

std::string wideToUtf8(const pmi::WideChar* wide, size_t length)
{
    std::string result;
    if (length == 0)
        return result;
    // The same two passes: measure, then encode into a buffer of exactly that size.
    const int count = WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), nullptr, 0,
                                          nullptr, nullptr);
    if (count <= 0)
        return result;
    result.resize(static_cast<size_t>(count));
    WideCharToMultiByte(CP_UTF8, 0, wide, static_cast<int>(length), result.data(), count, nullptr,
                        nullptr);
    return result;
}

#else

namespace {

constexpr char16_t replacement = 0xFFFD;

struct LeadInfo {
    int continuation;   // bytes that follow the lead byte
    uint8_t low, high;  // allowed range of the first continuation byte
    uint32_t bits;      // payload bits of the lead byte
};

// False for bytes that can never start a sequence.
bool leadInfo(uint8_t b, LeadInfo& info)
{
    // The first-continuation ranges shut out overlong forms (E0, F0), UTF-16 surrogates (ED) and
    // values above U+10FFFF (F4); C0, C1, F5 to FF and bare continuation bytes are refused.
    if (b >= 0xC2 && b <= 0xDF) info = {1, 0x80, 0xBF, b & 0x1Fu};
    else if (b == 0xE0) info = {2, 0xA0, 0xBF, b & 0x0Fu};
    else if (b == 0xED) info = {2, 0x80, 0x9F, b & 0x0Fu};
    else if (b >= 0xE1 && b <= 0xEF) info = {2, 0x80, 0xBF, b & 0x0Fu};
    else if (b == 0xF0) info = {3, 0x90, 0xBF, b & 0x07u};
    else if (b >= 0xF1 && b <= 0xF3) info = {3, 0x80, 0xBF, b & 0x07u};
    else if (b == 0xF4) info = {3, 0x80, 0x8F, b & 0x07u};
    else return false;
    return true;
}

void appendCodePoint(pmi::WideString& out, uint32_t cp)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        // Example U+1F600: cp becomes 0xF600, the high unit 0xD800 + 0x3D = 0xD83D and the low
        // unit 0xDC00 + 0x200 = 0xDE00.
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

} // namespace

pmi::WideString utf8ToWide(const char* bytes, size_t length)
{
    pmi::WideString out;
    // Each input byte yields at most one UTF-16 unit, so this reservation is never outgrown.
    out.reserve(length);
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    size_t i = 0;
    while (i < length) {
        const uint8_t b = p[i];
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        LeadInfo info;
        // A stray continuation byte or a refused lead such as C0 becomes one U+FFFD and consumes
        // only itself.
        if (!leadInfo(b, info)) {
            out.push_back(replacement);
            ++i;
            continue;
        }
        uint32_t cp = info.bits;
        size_t k = 1;
        bool complete = true;
        for (; k <= static_cast<size_t>(info.continuation); ++k) {
            const uint8_t low = k == 1 ? info.low : 0x80;
            const uint8_t high = k == 1 ? info.high : 0xBF;
            // Fails on a truncated end or an out-of-range byte. Example E2 82 AC: cp goes 0x02,
            // then 0x82, then 0x20AC.
            if (i + k >= length || p[i + k] < low || p[i + k] > high) {
                complete = false;
                break;
            }
            cp = (cp << 6) | (p[i + k] & 0x3Fu);
        }
        if (complete)
            appendCodePoint(out, cp);
        else
            out.push_back(replacement); // the maximal subpart read so far becomes one U+FFFD
        // On failure k indexes the offending byte, so that byte is read again as a new start: E2
        // 82 41 gives U+FFFD, then 'A'. On success k is continuation + 1.
        i += k;
    }
    return out;
}

std::string wideToUtf8(const pmi::WideChar* wide, size_t length)
{
    std::string out;
    out.reserve(length);
    // The cast keeps the low 8 bits; every value passed below already fits in a byte.
    auto put = [&out](uint32_t v) { out.push_back(static_cast<char>(v)); };
    for (size_t i = 0; i < length; ++i) {
        uint32_t cp = wide[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < length && wide[i + 1] >= 0xDC00 &&
            wide[i + 1] <= 0xDFFF) {
            // Example D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00u);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // Lone surrogates of either kind take this path and come out as three bytes.
            cp = replacement;
        }
        if (cp < 0x80) {
            put(cp);
        } else if (cp < 0x800) {
            put(0xC0 | (cp >> 6));
            put(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            put(0xE0 | (cp >> 12));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        } else {
            put(0xF0 | (cp >> 18));
            put(0x80 | ((cp >> 12) & 0x3F));
            put(0x80 | ((cp >> 6) & 0x3F));
            put(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

#endif

} // namespace pmi_sdk
