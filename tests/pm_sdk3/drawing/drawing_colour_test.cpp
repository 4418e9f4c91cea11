// Colours: the gamma tables entry by entry to the float, the sRGB transfer functions, the
// readings of bytes and packed values, and hexadecimal text read by the C library's rules.

#include <gmock/gmock.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Drawing_color.h"

using pmi::WideString;
using pmi_gui::Color;
using pmi_gui::GammaTables;

namespace {

WideString wide(std::u16string_view units)
{
    return WideString(units.begin(), units.end());
}

// The text for a failure message: ASCII as it is, other code units as \uXXXX.
std::string show(const std::u16string& text)
{
    std::string out = "\"";
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    return out + "\"";
}

TEST(GammaTables, EntriesToTheFloat)
{
    struct Case {
        int table;
        int index;
        float value;
    };
    // Independently computed: double-precision formulas, each result rounded to float.
    const Case cases[] = {
        {0, 0, 0.0f},
        {0, 1, 0x1.3e4568p-12f},
        {0, 10, 0x1.8dd6c2p-9f}, // 10/255/12.92, on the linear piece
        {0, 11, 0x1.b6a31cp-9f}, // on the power piece
        {0, 15, 0x1.390ffap-8f},
        {0, 128, 0x1.ba1512p-3f},
        {0, 254, 0x1.fb71bcp-1f},
        {0, 255, 1.0f},
        {1, 0, 0.0f},
        {1, 1, 0x1.54b716p-18f},
        {1, 128, 0x1.c1938ep-3f},
        {1, 255, 1.0f},
        {2, 0, 0.0f}, // not the decoding of -0.5/255
        {2, 1, 0x1.3e4568p-13f},
        {2, 128, 0x1.b65b34p-3f},
        {2, 255, 0x1.fdb81cp-1f},
        {3, 0, 0.0f},
        {3, 1, 0x1.1320a4p-14f},
        {3, 128, 0x1.03021cp-1f},
        {3, 255, 1.0f},
    };
    const GammaTables& tables = pmi_gui::gammaTables();
    for (const Case& c : cases)
        EXPECT_EQ(tables.table[c.table][c.index], c.value) << "table " << c.table << " entry " << c.index;

    // Each table rises with its index.
    for (int t = 0; t < 4; ++t)
        for (int i = 1; i < 256; ++i)
            EXPECT_LT(tables.table[t][i - 1], tables.table[t][i]) << "table " << t << " entry " << i;
}

TEST(GammaTables, ByteReadingUsesTheLowEightBits)
{
    const GammaTables& tables = pmi_gui::gammaTables();
    EXPECT_EQ(pmi_gui::linearFromSrgbByte(0x1FF), pmi_gui::linearFromSrgbByte(0xFF));
    EXPECT_EQ(pmi_gui::linearFromSrgbByte(-1), 1.0f);
    EXPECT_EQ(pmi_gui::linearFromSrgbByte(0x180), tables.table[0][0x80]);
}

TEST(TransferFunctions, PiecesMeetAtTheExactThreshold)
{
    const double t = 0.0404482362771082;
    EXPECT_EQ(pmi_gui::srgbToLinear(t), t / 12.92); // the threshold itself is on the linear piece
    EXPECT_NEAR(pmi_gui::srgbToLinear(std::nextafter(t, 1.0)), t / 12.92, 1e-12);
    const double u = 0.00313066844250063;
    EXPECT_EQ(pmi_gui::linearToSrgb(u), u * 12.92);
    EXPECT_NEAR(pmi_gui::linearToSrgb(std::nextafter(u, 1.0)), u * 12.92, 1e-12);
    EXPECT_NEAR(pmi_gui::linearToSrgb(pmi_gui::srgbToLinear(0.5)), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(pmi_gui::linearToSrgb(1.0), 1.0);
}

TEST(Colour, BytesAndPackedValues)
{
    const Color red = Color::fromBytes(255, 0, 0);
    EXPECT_EQ(red.r, 1.0f);
    EXPECT_EQ(red.g, 0.0f);
    EXPECT_EQ(red.a, 1.0f);
    // Alpha is not gamma-decoded.
    const Color half = Color::fromArgb(0x80FF0000u);
    EXPECT_EQ(half.r, 1.0f);
    EXPECT_EQ(half.a, 0x1.010102p-1f); // 128 x 0.003921569f
    // Only the low 8 bits of each byte count.
    const Color wrapped = Color::fromBytes(0x180, 0x2FF, -256, 0x1FF);
    EXPECT_EQ(wrapped.r, pmi_gui::linearFromSrgbByte(0x80));
    EXPECT_EQ(wrapped.g, 1.0f);
    EXPECT_EQ(wrapped.b, 0.0f);
    EXPECT_EQ(wrapped.a, 255 * 0.003921569f);
    // The record the host reads.
    const Color c(0.25f, 0.5f, 0.75f, 0.125f);
    float fields[4];
    std::memcpy(fields, &c, sizeof fields);
    EXPECT_THAT(fields, testing::ElementsAre(0.25f, 0.5f, 0.75f, 0.125f));
    EXPECT_EQ(Color().a, 0.0f);
}

TEST(Colour, ParseFollowsTheCLibraryRules)
{
    struct Case {
        std::u16string text;
        uint32_t value;
    };
    const Case cases[] = {
        {u"", 0},
        {u"FF0000", 0xFF0000},
        {u"ff00aa", 0xFF00AA},
        {u"#FF0000", 0},             // stops at the first character
        {u"0xFF0000", 0xFF0000},
        {u"0XfF", 0xFF},
        {u"0x", 0},                  // the "0" alone
        {u"0xG1", 0},
        {u"  \t\n12", 0x12},         // leading white space
        {u"+A", 0xA},
        {u"-1", 0xFFFFFFFF},         // negated modulo 2^32
        {u"-0x10", 0xFFFFFFF0},
        {u"12 34", 0x12},
        {u"FFFFFFFF", 0xFFFFFFFF},
        {u"100000000", 0xFFFFFFFF},  // saturates
        {u"-100000000", 0xFFFFFFFF}, // saturates, not negated
        {u"00000000000000ab", 0xAB}, // leading zeros are not significant
        {u"\uFF11", 0},              // digits are ASCII only
        {std::u16string(u"1\0002", 3), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pmi_gui::parseHex32(wide(c.text)), c.value) << show(c.text);
}

TEST(Colour, HexTextOfSixOrFewerCharactersIsOpaque)
{
    const float g0F = pmi_gui::linearFromSrgbByte(0x0F);
    struct Case {
        std::u16string text;
        float r, g, b, a;
    };
    const Case cases[] = {
        {u"FF0000", 1, 0, 0, 1},
        {u"0000FF", 0, 0, 1, 1},
        {u"FF000000", 0, 0, 0, 1},
        {u"00FFFFFF", 1, 1, 1, 0},
        {u"80FF0000", 1, 0, 0, 0x1.010102p-1f},
        {u"FFF", 0, g0F, 1, 1},         // a number, not a short form
        {u"", 0, 0, 0, 1},
        {u"#FF0000", 0, 0, 0, 0},       // seven characters: alpha as spelled
        {u"0xFF0000", 1, 0, 0, 0},
        {u"FFFFFFFFF", 1, 1, 1, 1},
        {u"  FF", 0, 0, 1, 1},
    };
    for (const Case& c : cases) {
        const Color col = Color::fromHexString(wide(c.text));
        EXPECT_EQ(col.r, c.r) << show(c.text);
        EXPECT_EQ(col.g, c.g) << show(c.text);
        EXPECT_EQ(col.b, c.b) << show(c.text);
        EXPECT_EQ(col.a, c.a) << show(c.text);
    }
}

TEST(Colour, RangeTestedConstructor)
{
    const Color bright(1.9f, 0.0f, 0.0f, 7.0f); // alpha is not tested
    EXPECT_EQ(bright.r, 1.9f);
    EXPECT_EQ(bright.a, 7.0f);
#if !defined(NDEBUG)
    EXPECT_DEATH(Color(0.0f, 2.0f, 0.0f), testing::HasSubstr("Assertion failed: pRed < 2.f && pGreen < 2.f && pBlue < 2.f,"));
#else
    EXPECT_EQ(Color(0.0f, 2.0f, 0.0f).g, 2.0f);
#endif
}

} // namespace
