#include "description/panel_checks.h"

#include <string>

#include "abi/gui.h"
#include "core/ref.h"

namespace pmhost {

void checkPanelPins(const ClassUnderCheck& subject, std::vector<Disagreement>& found)
{
    const PluginDescription& plugin = subject.plugin;
    if (plugin.kind != PluginKind::Panel)
        return;
    const std::string what = "panel \"" + plugin.identifier + "\"";

    // Either generation: both take pin values through a setPin slot of their own.
    auto query = [&](const abi::Guid& iid) {
        void* part = nullptr;
        return subject.object->queryInterface(iid, &part) == abi::kOk ? part : nullptr;
    };
    auto second = Ref<abi::IMpUserInterface2>::adopt(static_cast<abi::IMpUserInterface2*>(query(abi::kIMpUserInterface2)));
    Ref<abi::IMpUserInterface> first;
    if (!second)
        first = Ref<abi::IMpUserInterface>::adopt(static_cast<abi::IMpUserInterface*>(query(abi::kIMpUserInterface)));
    if (!second && !first)
        return; // no panel interface to set pins through (pmhost validate's class.interfaces says so)
    for (const PinDescription& pin : plugin.pins) {
        std::vector<uint8_t> value = rawPinValue(pin.defaultValue);
        if (value.empty() && pin.type != PinType::Text)
            value.assign(pin.type == PinType::Bool ? 1 : 4, 0); // the zero value of the type
        const auto size = static_cast<int32_t>(value.size());
        const void* data = value.empty() ? nullptr : value.data();
        const int32_t code = second ? second->setPin(pin.index, 0, size, data) : first->setPin(pin.index, 0, size, data);
        if (code != abi::kOk)
            found.push_back({pin.line, "pin " + std::to_string(pin.index) + " \"" + pin.name + "\" is not a pin of " +
                                           what + " (setPin result " + std::to_string(code) +
                                           "): the panel has fewer pins than described; is an initializePin missing?"});
    }
}

} // namespace pmhost
