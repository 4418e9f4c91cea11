// Registers the Orbelle processor when Orbelle.pmx is loaded.

#include "orbelle_processor.h"

namespace {

pmi::RegisterPlugin<Orbelle, pmi::IMpPlugin2> registerOrbelleProcessor(pmi::MP_KIND_PROCESSOR,
                                                                       MP_TEXT("Orbelle"));

} // namespace
