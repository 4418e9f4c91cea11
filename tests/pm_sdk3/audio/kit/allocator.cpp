// "Allocator": allocates inside process when its int input asks, so that the tests can prove
// the host's allocation counter sees a module's allocations. Also the processor the name
// services are tried on (it has no other behaviour).

#include <cstdlib>

#include "probed_processor.h"

using namespace pmi;

namespace audiokit {
namespace {

class Allocator : public ProbedProcessor {
public:
    Allocator() { initializePin(how); }

    void onPinsChanged() override
    {
        switch (how.getValue()) {
        case allocator::withNew:
            sink = new int(how.getValue());
            delete static_cast<int*>(sink);
            break;
        case allocator::withMalloc:
            sink = std::malloc(64);
            std::free(sink);
            break;
        case allocator::withVector: {
            std::vector<int> values(100, how.getValue());
            sink = values.data();
            break;
        }
        default:
            break;
        }
    }

private:
    MpControlPin<int32_t, MP_DIR_IN, MP_DT_INT32> how;
    // Written through a volatile pointer, so the compiler cannot drop the allocations.
    void* volatile sink = nullptr;
};

RegisterPlugin<Allocator, IMpPlugin2> regAllocator(MP_KIND_PROCESSOR, MP_TEXT("Allocator"));

} // namespace
} // namespace audiokit
