// Control pins given a value of the wrong size, as an optimised build handles them: this file
// is compiled with assertions off in every preset. Each pin lives alone on the heap and each
// value in a heap block of exactly its size, so under AddressSanitizer any read or write beyond
// either would stop the test.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "mp_sdk_audio.h"

using namespace pmi;

#if !defined(NDEBUG)
#error "built with assertions off on purpose: the optimised handling is under test"
#endif

namespace {

// Delivers `size` bytes of 0x7F to the pin as a kind 100 event, from a block of exactly that
// size (or inline, as the host lays out up to 8 bytes).
void deliver(MpPinBase& pin, int32_t size, bool inlineData)
{
    std::unique_ptr<uint8_t[]> data(new uint8_t[static_cast<size_t>(size)]);
    std::fill_n(data.get(), size, 0x7F);
    MpBlockEvent event{};
    event.kind = MP_EVENT_PIN_VALUE;
    event.size = size;
    if (inlineData)
        std::copy_n(data.get(), size, event.inlineData);
    else
        event.data = data.get();
    pin.beginEvent(&event);
    pin.endEvent(&event);
}

template <typename Pin>
void expectIgnored(const std::vector<int32_t>& sizes, decltype(std::declval<Pin>().getValue()) before)
{
    for (int32_t size : sizes) {
        for (bool inlineData : {false, true}) {
            if (inlineData && size > 8)
                continue;
            auto pin = std::make_unique<Pin>();
            pin->setRaw(static_cast<int32_t>(sizeof(before)), &before);
            deliver(*pin, size, inlineData);
            EXPECT_EQ(pin->getValue(), before) << size << " bytes" << (inlineData ? ", inline" : "");
        }
    }
}

TEST(ValueSize, MismatchedValuesAreIgnoredWithoutTouchingMemoryBeyondThem)
{
    const std::vector<int32_t> notBool = {0, 2, 3, 5, 8, 256};
    const std::vector<int32_t> notFour = {0, 1, 2, 3, 5, 8, 256};
    expectIgnored<MpControlPin<bool, MP_DIR_IN, MP_DT_BOOL>>(notBool, false);
    expectIgnored<MpControlPin<int32_t, MP_DIR_IN, MP_DT_INT32>>(notFour, 0x01020304);
    expectIgnored<MpControlPin<float, MP_DIR_IN, MP_DT_FLOAT32>>(notFour, 1.5f);
}

TEST(ValueSize, MatchingSizesStillStore)
{
    auto flag = std::make_unique<MpControlPin<bool, MP_DIR_IN, MP_DT_BOOL>>();
    deliver(*flag, 1, true);
    EXPECT_TRUE(flag->getValue());
    flag->setRaw(1, "\0");
    deliver(*flag, 4, false); // the 4-byte form of bool
    EXPECT_TRUE(flag->getValue());

    auto number = std::make_unique<MpControlPin<int32_t, MP_DIR_IN, MP_DT_INT32>>();
    deliver(*number, 4, false);
    EXPECT_EQ(number->getValue(), 0x7F7F7F7F);
}

} // namespace
