/*
 * Builds the gamma tables once during static initialisation and turns bytes, packed AARRGGBB
 * values and hexadecimal text into linear-light colours. Text goes through parseHex32 to a packed
 * value. Packed values are split into bytes, and each colour byte is decoded by one table lookup,
 * so making a colour never calls pow after load.
 */
#include "Drawing_color.h"

#include <cmath>

namespace pmi_gui {

namespace {

constexpr double oneOver255 = 0.00392156862745098;

// Filled before the module's classes register, read-only afterwards.
const GammaTables tables;

bool isHexDigit(pmi::WideChar c, uint32_t& value)
{
    if (c >= '0' && c <= '9') value = static_cast<uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f') value = static_cast<uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') value = static_cast<uint32_t>(c - 'A' + 10);
    else return false;
    return true;
}

bool isSpace(pmi::WideChar c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

double srgbToLinear(double x)
{
    // Below the threshold the sRGB curve is the straight segment x / 12.92.
    if (x > 0.0404482362771082)
        return std::pow((x + 0.055) / 1.055, 2.4);
    return x / 12.92;
}

double linearToSrgb(double x)
{
    if (x > 0.00313066844250063)
        return 1.055 * std::pow(x, 0.4166666666666667) - 0.055;
    return x * 12.92;
}

GammaTables::GammaTables()
{
    // The loop starts at 1; entry 0 of the three decoding tables is set after it.
    for (int i = 1; i < 256; ++i) {
        const double x = i * oneOver255;
        table[gamma22][i] = static_cast<float>(std::pow(x, 2.2));
        table[srgbToLinearTable][i] = static_cast<float>(srgbToLinear(x));
        const float halfStep = static_cast<float>(i) - 0.5f;
        // Half-step example: i = 1 decodes 0.5/255, the point halfway between bytes 0 and 1.
        table[srgbToLinearHalfStep][i] = static_cast<float>(srgbToLinear(halfStep * oneOver255));
    }
    table[srgbToLinearTable][0] = 0.0f;
    table[gamma22][0] = 0.0f;
    table[srgbToLinearHalfStep][0] = 0.0f;
    // Entry 0 of the encoding table is never computed: it stays 0.
    for (int j = 1; j < 256; ++j)
        table[gamma22ToSrgb][j] = static_cast<float>(linearToSrgb(std::pow(j * oneOver255, 2.2)));
}

const GammaTables& gammaTables()
{
    return tables;
}

float linearFromSrgbByte(int32_t n)
{
    // The mask keeps any n in range: 256 reads entry 0 and -1 reads entry 255.
    return tables.table[GammaTables::srgbToLinearTable][n & 0xFF];
}

Color::Color(float pRed, float pGreen, float pBlue, float alpha) : r(pRed), g(pGreen), b(pBlue), a(alpha)
{
    MP_ASSERT(pRed < 2.f && pGreen < 2.f && pBlue < 2.f);
}

Color Color::fromBytes(int32_t red, int32_t green, int32_t blue, int32_t alpha)
{
    return Color(linearFromSrgbByte(red), linearFromSrgbByte(green), linearFromSrgbByte(blue),
                 static_cast<float>(alpha & 0xFF) * 0.003921569f);
}

Color Color::fromArgb(uint32_t argb)
{
    // The shifted values still carry higher bytes; fromBytes keeps only the low 8 bits, so
    // 0x80FF0000 gives red 255, green 0, blue 0 and alpha 128.
    return fromBytes(static_cast<int32_t>(argb >> 16), static_cast<int32_t>(argb >> 8),
                     static_cast<int32_t>(argb), static_cast<int32_t>(argb >> 24));
}

uint32_t parseHex32(const pmi::WideString& text)
{
    size_t i = 0;
    const size_t n = text.size();
    while (i < n && isSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t digit = 0;
    // The prefix counts only when a digit follows it; otherwise the "0" alone is the number.
    if (i + 2 < n && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        isHexDigit(text[i + 2], digit))
        i += 2;
    uint64_t value = 0;
    bool overflow = false;
    for (; i < n && isHexDigit(text[i], digit); ++i) {
        value = value * 16 + digit;
        if (value > 0xFFFFFFFFu) {
            overflow = true;
            value = 0xFFFFFFFFu; // keeps the accumulator small; the result saturates below
        }
    }
    if (overflow)
        return 0xFFFFFFFFu;
    const uint32_t magnitude = static_cast<uint32_t>(value);
    // Negation wraps modulo 2^32, as in wcstoul: "-1" gives 0xFFFFFFFF.
    return negative ? 0u - magnitude : magnitude;
}

Color Color::fromHexString(const pmi::WideString& text)
{
    uint32_t argb = parseHex32(text);
    // The length counts every character, sign, prefix and spaces included: "FF0000" gives
    // 0xFFFF0000, but "0xFF0000" (8 characters) keeps alpha 0.
    if (text.size() <= 6)
        argb |= 0xFF000000u;
    return fromArgb(argb);
}

} // namespace pmi_gui
