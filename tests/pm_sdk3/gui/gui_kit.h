#pragma once
// Shared by the GUI tests: the test panel modules of both framework revisions, loaded through
// the host library, and the probe the test panels answer.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "abi/gui.h"
#include "gui/gui_host.h"
#include "gui/gui_panel.h"
#include "guikit_api.h"
#include "core/module_library.h"
#include "module_paths.h"

namespace guitest {

using Probe = guikit::PanelProbeT<pmhost::abi::IMpUnknown>;

inline pmhost::abi::Guid probeIid()
{
    pmhost::abi::Guid g;
    std::memcpy(g.bytes, guikit::kProbeIid, 16);
    return g;
}

template <typename T>
pmhost::Ref<Probe> probe(T* panelPart)
{
    void* out = nullptr;
    if (!panelPart || panelPart->queryInterface(probeIid(), &out) != 0)
        return {};
    return pmhost::Ref<Probe>::adopt(static_cast<Probe*>(out));
}

inline pmhost::Ref<Probe> probe(const pmhost::GuiPanel& panel)
{
    return probe(panel.ui());
}

// Runs a test on the test panels of each framework revision.
class KitTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override { lib = pmhost::ModuleLibrary::load(pmtest::testModule(GetParam())); }
    bool earlier() const { return GetParam() == "GuiKitEarlier"; }
    pmhost::GuiPanel create(const std::u16string& identifier, pmhost::GuiHost& host) const
    {
        return pmhost::GuiPanel::create(*lib, identifier, host);
    }

    std::unique_ptr<pmhost::ModuleLibrary> lib;
};

inline std::string kitName(const testing::TestParamInfo<std::string>& info)
{
    return info.param;
}

#define GUI_KIT_INSTANTIATE(Suite) \
    INSTANTIATE_TEST_SUITE_P(Revisions, Suite, testing::Values("GuiKit", "GuiKitEarlier"), guitest::kitName)

// Whether assertions stop the program in this build.
#if defined(NDEBUG)
inline constexpr bool checkingBuild = false;
#else
inline constexpr bool checkingBuild = true;
#endif

} // namespace guitest
