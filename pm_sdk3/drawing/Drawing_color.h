#pragma once
// Colours of the drawing layer: the linear-light colour record handed to the host, the gamma
// tables each module fills while it loads, and the readings of bytes, packed values and
// hexadecimal text into colours.

#include <cstddef>
#include <cstdint>

#include "mp_platform.h"

namespace pmi_gui {

// sRGB transfer functions, in double precision.
double srgbToLinear(double x);
double linearToSrgb(double x);

// Four tables of 256 floats: sRGB decoding of i/255, (i/255)^2.2, sRGB decoding of
// (i - 0.5)/255, and sRGB encoding of (i/255)^2.2. Entry 0 of each is 0.
struct GammaTables {
    enum Table { srgbToLinearTable = 0, gamma22 = 1, srgbToLinearHalfStep = 2, gamma22ToSrgb = 3 };

    GammaTables();
    float table[4][256] = {};
};

// The module's tables: filled during the library's static initialisation, read-only after,
// so any thread may read them.
const GammaTables& gammaTables();

// Entry (n AND 0xFF) of the sRGB decoding table: a single table read, no power function.
float linearFromSrgbByte(int32_t n);

// Red, green and blue in linear light, alpha linear; 16 bytes, passed to the host by address.
class Color {
public:
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    // Transparent black.
    Color() = default;
    // Stores the values unchanged. Red, green and blue must be below 2 (checked in checking
    // builds only).
    Color(float pRed, float pGreen, float pBlue, float alpha = 1.0f);

    // The low 8 bits of each argument count; red, green and blue are sRGB bytes, alpha is not
    // gamma-decoded.
    static Color fromBytes(int32_t red, int32_t green, int32_t blue, int32_t alpha = 255);
    // AARRGGBB.
    static Color fromArgb(uint32_t argb);
    // Hexadecimal text read as an unsigned 32-bit number (leading white space, a sign and a
    // 0x prefix allowed; saturating at 0xFFFFFFFF). A text of 6 characters or fewer is opaque;
    // a longer one keeps the alpha byte it spells.
    static Color fromHexString(const pmi::WideString& text);
};
static_assert(sizeof(Color) == 16);
static_assert(offsetof(Color, r) == 0 && offsetof(Color, g) == 4 && offsetof(Color, b) == 8 &&
              offsetof(Color, a) == 12);

// The number a hexadecimal text spells, by the C library's wcstoul rules for base 16 with a
// 32-bit unsigned long, on UTF-16 text on every platform.
uint32_t parseHex32(const pmi::WideString& text);

} // namespace pmi_gui
