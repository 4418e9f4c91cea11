// The acceptMessage pair: one processor overrides the primary entry, one the IMpPlugin2 entry.
// Each answers messageId * 10 + its entry, and writes 0x5A into the first data byte to show
// that the pointer arrived unchanged.

#include "probed_processor.h"

using namespace pmi;

namespace audiokit {
namespace {

int32_t answer(ProbedProcessor& p, int32_t entry, int32_t messageId, int32_t size, void* data)
{
    p.note(kMessage, -1, 0, 0, entry, messageId, size);
    if (data && size > 0)
        *static_cast<uint8_t*>(data) = 0x5A;
    return messageId * 10 + entry;
}

class MessagesPrimary : public ProbedProcessor {
public:
    int32_t acceptMessagePlugin(int32_t messageId, int32_t size, void* data) override
    {
        return answer(*this, 1, messageId, size, data);
    }
};

class MessagesSecond : public ProbedProcessor {
public:
    int32_t acceptMessagePlugin2(int32_t messageId, int32_t size, void* data) override
    {
        return answer(*this, 2, messageId, size, data);
    }
};

RegisterPlugin<MessagesPrimary, IMpPlugin2> regPrimary(MP_KIND_PROCESSOR, MP_TEXT("Messages Primary"));
RegisterPlugin<MessagesSecond, IMpPlugin2> regSecond(MP_KIND_PROCESSOR, MP_TEXT("Messages Second"));

} // namespace
} // namespace audiokit
