// Lamp.pmx through the host library: the colour text it sends as its bool goes on and off and
// its colours change, each at the sample of the change, nothing for a repeated value, and no
// allocation in process.

#include <gtest/gtest.h>

#include <cstring>

#include "example_kit.h"

namespace {

TEST(Lamp, SendsTheColourOfItsStateAtTheSampleOfEachChange)
{
    pmtest::Example lamp("Lamp");
    auto r = lamp.run();
    r->queueBool(100, lamp.pin("on"), true);
    r->queueBool(150, lamp.pin("on"), true); // no change: nothing sent
    r->queueText(200, lamp.pin("onColour"), u"FF0000");
    r->queueBool(300, lamp.pin("on"), false);
    r->queueText(400, lamp.pin("onColour"), u"00FF00"); // off: the off colour stays
    r->queueText(500, lamp.pin("offColour"), u"202020");
    for (int b = 0; b < 10; ++b)
        r->runBlock(64);
    std::vector<std::pair<int64_t, std::u16string>> sent;
    for (const pmhost::PinValueRecord& v : r->sent().pinValues()) {
        if (v.pin != lamp.pin("colour"))
            continue;
        std::u16string text(v.bytes.size() / 2, u'\0');
        std::memcpy(text.data(), v.bytes.data(), text.size() * 2);
        sent.emplace_back(v.block * 64 + v.offset, text);
    }
    const std::vector<std::pair<int64_t, std::u16string>> expected = {
        {100, u"FFF4C0"}, {200, u"FF0000"}, {300, u"FFC040"}, {500, u"202020"}};
    // The start may announce the off colour at sample 0; the changes follow it.
    if (!sent.empty() && sent.front().first == 0)
        sent.erase(sent.begin());
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(r->allocationsInProcess(), 0u);
}

} // namespace
