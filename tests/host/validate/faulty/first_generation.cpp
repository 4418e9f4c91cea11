// A panel on the first-generation base itself, built on every platform: it answers
// IMpUserInterface only, as panels on the window-based bases do, but neither of their graphics
// interfaces.

#include "mp_sdk_gui.h"

using namespace pmi_gui;

class FirstGeneration : public MpGuiBase_base {
public:
    FirstGeneration() { initializePin(0, pressed); }

private:
    MpGuiBoolPin pressed;
};

namespace {
pmi::RegisterPlugin<FirstGeneration, pmi::IMpUserInterface> registration(pmi::MP_KIND_PANEL, MP_TEXT("First Generation"));
}
