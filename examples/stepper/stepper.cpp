// Stepper: each rising edge of a bool input advances an integer output through a range,
// first, first + 1, ... last, then first again. A panel's `pressed` pin into `advance` picks
// the next of several routes with each press. What it teaches:
// - a processor with control pins only: it has no audio, so it sleeps between events (the
//   framework asks the host at the end of the first block) and the host wakes it for each
//   new value;
// - an edge, not a level: the processor keeps the last value it saw to tell them apart;
// - an output assigned in onPinsChanged is sent at the time of the events that caused it;
// - a text output: `name` is the step's own name from the list in `names`, so a panel can show
//   where the stepper stands (the route button of the tour shows the active route).
//
// Threads: the host calls setHost and open on one thread, then process on its processing
// thread; onPinsChanged runs inside process and allocates nothing.

#include <algorithm>

#include "mp_sdk_audio.h"

class Stepper : public pmi::MpBase2 {
public:
    Stepper()
    {
        initializePin(advance); // pin 0
        initializePin(first);   // pin 1
        initializePin(last);    // pin 2
        initializePin(value);   // pin 3
        initializePin(names);   // pin 4: "first|second|...", one name a step
        initializePin(name);    // pin 5
        // Room for the chosen name, so that choosing one in process allocates nothing (a text
        // pin keeps room of its own for what it sends).
        chosen.reserve(256);
        // The value announced at the start of processing, before any input arrives: the
        // description's default. setRaw stores a value without sending it.
        const int32_t start = 1;
        value.setRaw(sizeof start, &start);
    }

    void onPinsChanged() override
    {
        // A range given upside down is read the right way up.
        const int32_t low = std::min(first.getValue(), last.getValue());
        const int32_t high = std::max(first.getValue(), last.getValue());

        int32_t next = value.getValue();
        const bool pressed = advance.getValue();
        if (advance.isUpdated() && pressed && !wasPressed)
            next = next >= high ? low : next + 1;
        wasPressed = pressed;

        // At the start, or when the range moves away from the value, begin at its first step.
        if (!started || next < low || next > high)
            next = low;
        started = true;
        value.assign(next); // sends only when it changed
        name.assign(nameOf(next - low)); // likewise
    }

private:
    // The `index`-th name in `names` (counting from 0), or an empty text where the list runs
    // short. Copied into room reserved in the constructor, so no allocation: a longer name is cut
    // to that room.
    const pmi::WideString& nameOf(int32_t index)
    {
        const pmi::WideString& list = names.getValue();
        size_t start = 0;
        for (int32_t i = 0; i < index && start != pmi::WideString::npos; ++i) {
            start = list.find(MP_TEXT('|'), start);
            if (start != pmi::WideString::npos)
                ++start;
        }
        chosen.clear();
        if (start != pmi::WideString::npos) {
            const size_t end = std::min(list.find(MP_TEXT('|'), start), list.size());
            chosen.append(list, start, std::min<size_t>(end - start, chosen.capacity()));
        }
        return chosen;
    }

    pmi::BoolInPin advance; // a rising edge moves one step on
    pmi::IntInPin first;
    pmi::IntInPin last;
    pmi::IntOutPin value;
    pmi::TextInPin names;
    pmi::TextOutPin name;

    pmi::WideString chosen; // the name being sent
    bool wasPressed = false;
    bool started = false;
};

namespace {
pmi::RegisterPlugin<Stepper, pmi::IMpPlugin2> registerStepper(pmi::MP_KIND_PROCESSOR, MP_TEXT("Example Stepper"));
}
