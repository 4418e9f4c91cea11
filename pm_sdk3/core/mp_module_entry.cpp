// The module's one export. Compiled into every module (not into the framework library), so
// each module exports exactly this function.

#include "mp_factory.h"

// Loader or host thread. On return *returnInterface holds the factory (not counted).
MP_EXPORT int32_t MP_GetFactory(void** returnInterface)
{
    return pmi::factoryInstance()->queryInterface(pmi::IID_IMpUnknown, returnInterface);
}
