#include "description/processor_checks.h"

#include <string>

#include "abi/audio.h"
#include "audio/audio_host.h"
#include "core/ref.h"
#include "core/text.h"

namespace pmhost {

void checkProcessorPins(const ClassUnderCheck& subject, std::vector<Disagreement>& found)
{
    const PluginDescription& plugin = subject.plugin;
    if (plugin.kind != PluginKind::Processor)
        return;
    const std::string what = "processor \"" + plugin.identifier + "\"";

    // Declared in this order so that the processor goes first: it holds references to the
    // host and keeps the buffer until it is released.
    AudioHost host;
    float buffer[64] = {};
    Ref<abi::IMpPlugin2> processor;

    {
        CreateResult created = subject.library.create(widen(plugin.identifier), 0);
        if (created.code != abi::kOk || !created.object) {
            found.push_back({plugin.line, what + " does not create a second time (result " +
                                              std::to_string(created.code) + ")"});
            return;
        }
        processor = created.object.query<abi::IMpPlugin2>(abi::kIMpPlugin2);
    }
    if (!processor) {
        found.push_back({plugin.line, what + " does not answer IMpPlugin2"});
        return;
    }
    if (const int32_t code = processor->setHost(host.object()); code != abi::kOk) {
        found.push_back({plugin.line, what + ": setHost failed (result " + std::to_string(code) + ")"});
        return;
    }
    if (const int32_t code = processor->open(); code != abi::kOk) {
        found.push_back({plugin.line, what + ": open failed (result " + std::to_string(code) + ")"});
        return;
    }
    for (const PinDescription& pin : plugin.pins) {
        const int32_t code = processor->attachBuffer(pin.index, buffer);
        if (code != abi::kOk)
            found.push_back({pin.line, "pin " + std::to_string(pin.index) + " \"" + pin.name +
                                           "\" is not a pin of " + what + " (attachBuffer result " +
                                           std::to_string(code) + ")"});
    }
}

} // namespace pmhost
