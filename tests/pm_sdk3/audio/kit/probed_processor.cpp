/*
 * Implements the probe's three entries for every ProbedProcessor. query reads pin and framework
 * state, and command switches the render function or sleep mode, changes the host's reference
 * count, or drops held named objects. text runs the name services or copies the text input's value
 * into a caller buffer. Most selectors resolve arg as a pin index through findPin, but kPinIndex
 * reads it as a position in the members list, which can hold a pin the framework did not register.
 * Unknown selectors answer -1000 from query and -1 from command and text.
 */
#include "probed_processor.h"

using namespace pmi;

namespace audiokit {

int32_t ProbedProcessor::query(int32_t what, int32_t arg)
{
    // A dynamic_cast of a null pointer yields null, so an index with no pin falls through every
    // typed branch to -1000.
    MpPinBase* pin = findPin(arg);
    switch (what) {
    // Bool is tried before int32, and audio and MIDI pins match neither cast, so they answer
    // -1000.
    case kValue:
        if (auto* b = dynamic_cast<MpControlPinBase<bool, MP_DT_BOOL>*>(pin))
            return b->getValue() ? 1 : 0;
        if (auto* i = dynamic_cast<MpControlPinBase<int32_t, MP_DT_INT32>*>(pin))
            return i->getValue();
        return -1000;
    case kUpdated:
        if (auto* b = dynamic_cast<MpControlPinBase<bool, MP_DT_BOOL>*>(pin))
            return b->isUpdated();
        if (auto* i = dynamic_cast<MpControlPinBase<int32_t, MP_DT_INT32>*>(pin))
            return i->isUpdated();
        // Only audio inputs report updated here; an audio output is not an AudioInPin and falls
        // through.
        if (auto* a = dynamic_cast<AudioInPin*>(pin))
            return a->isUpdated();
        return -1000;
    case kStreaming:
        if (auto* a = dynamic_cast<MpAudioPinBase*>(pin))
            return a->isStreaming();
        return -1000;
    case kPinIndex:
        // Here arg is a member position, not a pin index. For example, Pin Zoo's tenth member
        // (position 9) is the duplicate pin, which reports index 0.
        return arg >= 0 && arg < static_cast<int32_t>(members.size()) ? members[arg]->getPinIndex() : -1000;
    case kHandlerKind:
        if (!pin)
            return -1000;
        if (!pin->getHandler())
            return 0;
        // 0 means no handler, 1 means the pin's default handler, and 2 means a handler passed at
        // initialisation, as for midiHandled.
        return pin->getHandler() == pin->defaultHandler() ? 1 : 2;
    case kHasHost:
        return host ? 1 : 0;
    case kHasHostExtra:
        return hostExtra ? 1 : 0;
    case kMessageGuard:
        return messageGuard ? 1 : 0;
    case kStreamingPinCount:
        return streamingPinCount;
    case kSamplesUntilSleep:
        return samplesUntilSleep;
    case kSleepMode:
        return sleepMode;
    case kCurrentRender:
        // 0 while the sleep watcher is installed, 1 for the function last selected, 2 for any
        // other.
        if (currentRender == &MpBase2::sleepWatch)
            return 0;
        return currentRender == selectedRender ? 1 : 2;
    case kLogOverflow:
        return log_.overflow();
    case kNamedHeld:
        return static_cast<int32_t>(named_.size());
    default:
        return -1000;
    }
}

int32_t ProbedProcessor::command(int32_t what, int32_t arg)
{
    switch (what) {
    case kSelectRender:
        // 1 and 2 pick the subclass's render functions, and any other value picks renderNothing;
        // both members stay renderNothing in a class that sets neither.
        selectRender(arg == 1 ? mainRender : arg == 2 ? otherRender : &MpBase2::renderNothing);
        return 0;
    case kSetSleepMode:
        setSleepMode(arg != 0);
        return 0;
    case kTakeHostReference:
        // These move the host's count with no matching call, which lets the reference accounting
        // test see a leak or an over-release.
        return host->addRef();
    case kDropHostReference:
        return host->release();
    case kReleaseNamed:
        named_.clear();
        return 0;
    default:
        return -1;
    }
}

int32_t ProbedProcessor::text(int32_t what, const char* in, char* out, int32_t capacity)
{
    std::string answer;
    switch (what) {
    case kLookupName:
        // The input is taken as UTF-8 of strlen bytes and widened before the lookup.
        answer = host.lookupName(pmi_sdk::utf8ToWide(in, std::strlen(in)));
        break;
    case kOpenNamed: {
        // Only a successful open is kept, so named_ holds that reference until kReleaseNamed or
        // the processor goes; a failed open answers 0.
        pmi_sdk::OwningRef<IMpHostNamedObject> object = host.openNamed(in);
        if (!object)
            return 0;
        named_.push_back(std::move(object));
        return 1;
    }
    case kTextValue:
        answer = textValue();
        break;
    default:
        return -1;
    }
    // The copy stops at capacity - 1 to leave room for the terminator. A 600-byte answer copies
    // all 600 bytes into 1024, but only 3 into 4. With a capacity of 0 or less, nothing is written
    // and 0 is returned.
    const auto n = static_cast<int32_t>(std::min<size_t>(answer.size(), capacity > 0 ? capacity - 1 : 0));
    if (capacity > 0) {
        std::memcpy(out, answer.data(), n);
        out[n] = 0;
    }
    return n;
}

} // namespace audiokit
