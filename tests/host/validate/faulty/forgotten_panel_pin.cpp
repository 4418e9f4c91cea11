// Planted fault: the panel's constructor registers its text pin but forgets the lit pin, so
// the panel has one pin where its description has two.

#include "mp_sdk_common.h"
#include "mp_sdk_gui.h"

using namespace pmi_gui;

class ForgottenPanelPin : public MpGuiGfxBase {
public:
    ForgottenPanelPin()
    {
        // initializePin(lit) is missing here.
        initializePin(text);
    }
    int32_t render(pmi::IMpUnknown*) override { return 0; }

private:
    MpGuiBoolPin lit;
    MpGuiPin<pmi::WideString> text;
};

namespace {
pmi::RegisterPlugin<ForgottenPanelPin, pmi::IMpUserInterface2> registration(pmi::MP_KIND_PANEL,
                                                                           MP_TEXT("Forgotten Panel Pin"));
}
