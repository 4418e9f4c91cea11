#pragma once
// The steps every driver of a processor shares: creating it through the factory, handing it the
// host's audio services and opening it; and laying out one event record.
//
// Threads: openProcessor runs on the thread that will drive the processor (the loader's work
// is done by then); layOutEvent is plain data work for the processing thread and allocates
// nothing.

#include <cstdint>
#include <string>

#include "abi/audio.h"
#include "audio/audio_host.h"
#include "core/module_library.h"
#include "core/ref.h"

namespace pmhost {

// Creates class `identifier` of kind 0, hands it `host` (through the factory's
// createAndAttach when `attachThroughFactory`, else through IMpPlugin2::setHost) and opens it.
// Throws HostError naming the module and the class when the class is missing or cannot be
// created, does not answer IMpPlugin2, or refuses setHost or open. The caller owns the one
// reference returned; `host` must outlive it.
Ref<abi::IMpPlugin2> openProcessor(const ModuleLibrary& library, const std::u16string& identifier,
                                   AudioHost& host, bool attachThroughFactory = false);

// Fills `record` for an event: data of up to 8 bytes inline, longer data pointed to (the bytes
// must stay alive until process returns). `next` is left null.
void layOutEvent(abi::BlockEvent& record, int32_t time, int32_t kind, int32_t pin, const uint8_t* data,
                 int32_t size);

} // namespace pmhost
