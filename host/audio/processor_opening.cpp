/*
 * Creates a processor from a module's factory, gets its IMpPlugin2 interface, hands it the host
 * either through the factory's createAndAttach or through setHost, then opens it; each failing
 * step throws a HostError naming the module file and the class. Also fills one event record,
 * copying short data into the record's inline area or pointing at longer data.
 */
#include "audio/processor_opening.h"

#include <cstring>

#include "core/host_error.h"
#include "core/text.h"

namespace pmhost {

Ref<abi::IMpPlugin2> openProcessor(const ModuleLibrary& library, const std::u16string& identifier,
                                   AudioHost& host, bool attachThroughFactory)
{
    // Built once, so every error below names the same file and class.
    const std::string what = library.file().string() + ": processor \"" + narrow(identifier) + "\"";

    Ref<abi::IMpUnknown> object;
    if (attachThroughFactory) {
        CreateResult r = library.createAndAttach(identifier, 0, host.object());
        if (r.code != abi::kOk || !r.object)
            throw HostError(what + " could not be created (result " + std::to_string(r.code) + ")");
        object = std::move(r.object);
    } else {
        object = library.createOrThrow(identifier, 0);
    }
    Ref<abi::IMpPlugin2> plugin = object.query<abi::IMpPlugin2>(abi::kIMpPlugin2);
    if (!plugin)
        throw HostError(what + " does not answer IMpPlugin2");
    // The IMpPlugin2 reference now keeps the processor alive, so the plain reference is dropped
    // and only the returned one remains.
    object.reset();

    // On the createAndAttach path the factory has already handed over the host, so setHost is
    // called only on the other path.
    if (!attachThroughFactory) {
        const int32_t code = plugin->setHost(host.object());
        if (code != abi::kOk)
            throw HostError(what + ": setHost failed (result " + std::to_string(code) + ")");
    }
    const int32_t opened = plugin->open();
    if (opened != abi::kOk)
        throw HostError(what + ": open failed (result " + std::to_string(opened) + ")");
    return plugin;
}

void layOutEvent(abi::BlockEvent& record, int32_t time, int32_t kind, int32_t pin, const uint8_t* data,
                 int32_t size)
{
    record.time = time;
    record.kind = kind;
    record.pinIndex = pin;
    record.size = size;
    record.next = nullptr;
    // Short data is copied inline and `data` is nulled. With size 3, three bytes are copied and
    // the rest of the inline area stays zero. A size of zero or less copies nothing and leaves the
    // area all zero.
    if (size <= static_cast<int32_t>(sizeof(record.inlineData))) {
        std::memset(record.inlineData, 0, sizeof(record.inlineData));
        if (size > 0)
            std::memcpy(record.inlineData, data, static_cast<size_t>(size));
        record.data = nullptr;
    } else {
        record.data = data;
    }
}

} // namespace pmhost
