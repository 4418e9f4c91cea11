#pragma once
// The module core: registry and factory, text exchange and the value helpers pins share.

#include "mp_api.h"
#include "mp_blob.h"
#include "mp_factory.h"
#include "mp_owning_ref.h"
#include "mp_string.h"
