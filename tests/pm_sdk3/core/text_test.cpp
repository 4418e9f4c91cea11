// Text exchange: MpString, BlobValue and the UTF-8 <-> UTF-16 conversions. The same tables run
// on every platform (Windows uses the system codec, Linux the framework's own).

#include <gtest/gtest.h>

#include "mp_sdk_common.h"

using pmi::WideString;
using pmi_sdk::BlobValue;
using pmi_sdk::MpString;

namespace {

// The two helpers copy code units between WideString and std::u16string one by one, so the tables
// can be written as u"" literals and compared directly.
WideString wide(std::u16string_view units)
{
    return WideString(units.begin(), units.end());
}

std::u16string units(const WideString& w)
{
    return std::u16string(w.begin(), w.end());
}

struct DecodeCase {
    const char* name;
    std::string bytes;
    std::u16string expected;
};

class Utf8ToWide : public testing::TestWithParam<DecodeCase> {};

// utf8ToWide takes a pointer and a byte count, so a zero byte inside the input is decoded like any
// other character instead of ending it.
TEST_P(Utf8ToWide, DecodesWithReplacement)
{
    const auto& c = GetParam();
    EXPECT_EQ(units(pmi_sdk::utf8ToWide(c.bytes.data(), c.bytes.size())), c.expected);
}

// Each malformed or truncated sequence becomes a single U+FFFD and decoding resumes at the next
// byte, so in the last case the two bytes of an unfinished three-byte form give one replacement
// and the "A" survives.
INSTANTIATE_TEST_SUITE_P(
    Table, Utf8ToWide,
    testing::Values(
        DecodeCase{"empty", "", u""},
        DecodeCase{"ascii", "abc", u"abc"},
        DecodeCase{"zero_byte_inside", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        DecodeCase{"two_byte", "\xC3\xA9", u"\u00E9"},
        DecodeCase{"three_byte", "\xE2\x82\xAC", u"\u20AC"},
        DecodeCase{"four_byte_to_pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
        DecodeCase{"lone_ff", "\xFF", u"\uFFFD"},
        DecodeCase{"lone_continuation", "a\x80" "b", u"a\uFFFD" "b"},
        DecodeCase{"truncated_at_end", "a\xC3", u"a\uFFFD"},
        DecodeCase{"truncated_three_byte_then_ascii", "\xE2\x82" "A", u"\uFFFD" "A"}),
    [](const auto& info) { return std::string(info.param.name); });

struct EncodeCase {
    const char* name;
    std::u16string units;
    std::string expected;
};

class WideToUtf8 : public testing::TestWithParam<EncodeCase> {};

TEST_P(WideToUtf8, EncodesWithReplacement)
{
    const auto& c = GetParam();
    EXPECT_EQ(pmi_sdk::wideToUtf8(wide(c.units)), c.expected);
}

// Unpaired surrogates, whether alone, between ASCII or followed by a non-low unit, each encode as
// the three bytes of U+FFFD, and the unit after a lone high surrogate is kept.
INSTANTIATE_TEST_SUITE_P(
    Table, WideToUtf8,
    testing::Values(
        EncodeCase{"empty", u"", ""},
        EncodeCase{"ascii", u"Orbelle", "Orbelle"},
        EncodeCase{"two_byte", u"\u00E9", "\xC3\xA9"},
        EncodeCase{"three_byte", u"\u20AC", "\xE2\x82\xAC"},
        EncodeCase{"pair", u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        EncodeCase{"lone_high", u"\xD800", "\xEF\xBF\xBD"},
        EncodeCase{"lone_low_between", u"a\xDC00" "b", "a\xEF\xBF\xBD" "b"},
        EncodeCase{"high_then_ascii", u"\xD83D" "A", "\xEF\xBF\xBD" "A"},
        EncodeCase{"zero_inside", std::u16string(u"a\0b", 3), std::string("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

// The text reaches the top of each UTF-8 length and both ends of the surrogate-pair range; only
// valid pairs appear, since a lone surrogate would come back as U+FFFD.
TEST(Utf8RoundTrip, EveryPlaneSurvives)
{
    const std::u16string text = u"A\u00E9\u0800\uFFFF\xD800\xDC00\xDBFF\xDFFF";
    EXPECT_EQ(units(pmi_sdk::utf8ToWide(pmi_sdk::wideToUtf8(wide(text)))), text);
}

// setText copies exactly size bytes, zeros included, and puts a terminator after them; any size of
// zero or below empties the string and still returns 0.
TEST(MpStringTest, SetTextKeepsExactBytesAndEmptiesOnNonPositiveSize)
{
    MpString s;
    s.setText("a\0b", 3);
    EXPECT_EQ(s.textSize(), 3);
    EXPECT_EQ(std::string(s.textData(), 3), std::string("a\0b", 3));
    EXPECT_EQ(s.textData()[3], '\0');

    for (int32_t size : {0, -1, -100}) {
        s.setText("xyz", 3);
        EXPECT_EQ(s.setText("ignored", size), 0);
        EXPECT_EQ(s.textSize(), 0) << "size " << size;
        EXPECT_EQ(s.textData()[0], '\0');
    }
}

// Both interfaces answer with the IString view of the object; the string is not counted, so a
// stack instance is never destroyed by release.
TEST(MpStringTest, AnswersItsTwoInterfacesAndIsNotCounted)
{
    MpString s;
    void* out = nullptr;
    EXPECT_EQ(s.queryInterface(pmi::IID_IString, &out), 0);
    EXPECT_EQ(out, static_cast<pmi::IString*>(&s));
    EXPECT_EQ(s.queryInterface(pmi::IID_IMpUnknown, &out), 0);
    EXPECT_EQ(out, static_cast<pmi::IString*>(&s));
    EXPECT_EQ(s.queryInterface(pmi::IID_IMpFactory, &out), -2);
    EXPECT_EQ(out, nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.addRef(), 1);
        EXPECT_EQ(s.release(), 1);
    }
}

// Equality needs the same size and the same bytes, and assignment gives the copy its own array.
TEST(BlobValueTest, EqualityComparesSizeAndBytes)
{
    BlobValue a, b;
    EXPECT_TRUE(a == b); // two empty values
    a.assign(3, "abc");
    EXPECT_TRUE(a != b);
    b.assign(3, "abd");
    EXPECT_FALSE(a == b);
    b = a;
    EXPECT_TRUE(a == b);
    EXPECT_NE(a.bytes(), b.bytes()); // a copy, not a shared array
    EXPECT_TRUE(a.equals("abc", 3));
    EXPECT_FALSE(a.equals("ab", 2));
}

// Shrinking, even to zero, keeps the existing array, while resizing an empty value to zero
// allocates nothing.
TEST(BlobValueTest, ResizeReplacesOnlyWhenGrowing)
{
    BlobValue v;
    v.assign(4, "wxyz");
    uint8_t* array = v.bytes();
    v.resize(0);
    EXPECT_EQ(v.byteCount(), 0);
    EXPECT_EQ(v.bytes(), array); // shrinking keeps the array

    v.resize(2);
    EXPECT_EQ(v.byteCount(), 2);
    EXPECT_NE(v.bytes(), nullptr);

    BlobValue empty;
    empty.resize(0);
    EXPECT_EQ(empty.bytes(), nullptr);
    EXPECT_EQ(empty.byteCount(), 0);
}

// assign reuses the array when the size is unchanged and frees it when the size is zero.
TEST(BlobValueTest, AssignSameSizeReusesArrayAndZeroSizeFreesIt)
{
    BlobValue v;
    v.assign(2, "ab");
    uint8_t* array = v.bytes();
    v.assign(2, "cd");
    EXPECT_EQ(v.bytes(), array);
    EXPECT_TRUE(v.equals("cd", 2));
    v.assign(0, nullptr);
    EXPECT_EQ(v.bytes(), nullptr);
    EXPECT_EQ(v.byteCount(), 0);
}

} // namespace
