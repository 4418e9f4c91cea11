#pragma once
// The GUI framework: panel pins and their registry, the panel bases, and the drawing panel
// base. A module compiles against one revision of it (mp_sdk_gui_revision.h). Everything a panel
// needs comes with it, the registration (RegisterPlugin) included.

#include "mp_api_gui.h"
#include "mp_sdk_common.h"
#include "mp_sdk_gui_bases.h"
#include "mp_sdk_gui_gfx.h"
#include "mp_sdk_gui_pins.h"
