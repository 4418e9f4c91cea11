// The classes Sievelet.pmx registers when it is loaded.

#include "separate_channels.h"

namespace {

pmi::RegisterPlugin<SeparateChannels, pmi::IMpPlugin2> registerSeparateChannels(
    pmi::MP_KIND_PROCESSOR, MP_TEXT("qz Sievelet"));

} // namespace
