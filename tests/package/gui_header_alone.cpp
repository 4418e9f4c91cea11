// A panel as the guide writes it, with mp_sdk_gui.h as its only include: the registration
// comes with it.
#include "mp_sdk_gui.h"

namespace {

class AlonePanel : public pmi_gui::MpGuiGfxBase {
public:
    AlonePanel() { initializePin(label, &AlonePanel::changed); }

private:
    void changed() { invalidateRect(); }
    pmi_gui::StringGuiPin label;
};

pmi::RegisterPlugin<AlonePanel, pmi::IMpUserInterface2> registerAlone(pmi::MP_KIND_PANEL,
                                                                      MP_TEXT("Header Alone"));

} // namespace
