/*
 * Checks, as the test goes, each value the panel has sent through its GUI services against the
 * subject's description. check resumes from seen_, the count of transmissions already examined, so
 * repeated calls look only at new ones. report and warnOnce share one set of keys, so a fault
 * keyed by pin id surfaces once per PanelSends however often the panel repeats it.
 */
#include "validate/panel_sends.h"

#include "description/panel_checks.h"
#include "validate/test_support.h"

namespace pmhost::validate {

void PanelSends::check()
{
    const auto& sent = host_.transmissions();
    for (; seen_ < sent.size(); ++seen_) {
        const PinTransmission& t = sent[seen_];
        const PinDescription* pin = describedPin(subject_, t.pinId);
        const std::string label = pinLabel(subject_, t.pinId);
        // An undescribed pin has no type, range or direction to check against, so the rest is
        // skipped for it.
        if (!pin) {
            report("undescribed-" + std::to_string(t.pinId), "the panel sent a value on " + label);
            continue;
        }
        const int32_t expected = rawSizeOf(pin->type);
        // Text takes any even, non-negative size, and every other type needs exactly its raw size:
        // a 4-byte type sent with 8 bytes fails under "size-" plus the pin id.
        const bool ok = pin->type == PinType::Text ? t.size % 2 == 0 && t.size >= 0 : t.size == expected;
        if (!ok)
            report("size-" + std::to_string(t.pinId),
                   label + " is described " + pinTypeName(pin->type) +
                       (expected ? " (" + std::to_string(expected) + (expected == 1 ? " byte)" : " bytes)") : std::string()) +
                       " but the panel sent " + std::to_string(t.size) + " bytes: the pin in the code has another type");
        if (const std::string cause = intValueFault(*pin, t.bytes.empty() ? nullptr : t.bytes.data(), t.size); !cause.empty())
            report("int-value-" + std::to_string(t.pinId), label + " " + cause);
        if (t.voice != 0)
            report("voice-" + std::to_string(t.pinId), "the panel sent " + label + " for voice " + std::to_string(t.voice));
        if (pin->direction == PinDirection::In)
            warnOnce("in-" + std::to_string(t.pinId), "the panel sent a value on " + label + ", which is described as an input");
    }
}

void PanelSends::report(const std::string& key, const std::string& detail)
{
    if (reported_.insert(key).second)
        context_.fail(detail);
}

void PanelSends::warnOnce(const std::string& key, const std::string& detail)
{
    if (reported_.insert(key).second)
        context_.warn(detail);
}

} // namespace pmhost::validate
