#pragma once
// Shared by the window panel tests: the WinKit test module loaded through the host library, a
// host with the GUI services and the window panels' services, a window of the host's own, and
// the probe the test panels answer.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "abi/gui.h"
#include "abi/gui_windows.h"
#include "gui/gui_host.h"
#include "gui/gui_windows_host.h"
#include "core/module_library.h"
#include "module_paths.h"
#include "winkit_api.h"

namespace wintest {

namespace hostabi = pmhost::abi;
using Probe = winkit::WindowProbeT<hostabi::IMpUnknown>;

inline hostabi::Guid probeIid()
{
    hostabi::Guid g;
    std::memcpy(g.bytes, winkit::kProbeIid, 16);
    return g;
}

// One test panel as the host holds it: its primary interface and what else it answers.
struct Panel {
    pmhost::Ref<hostabi::IMpUserInterface> ui;
    pmhost::Ref<Probe> probe;
    pmhost::Ref<hostabi::IMpGraphicsWinGdi> winGdi;              // window panels only
    pmhost::Ref<hostabi::IPmGraphicsComposited> composited;      // composited panels only

    void reset()
    {
        composited.reset();
        winGdi.reset();
        probe.reset();
        ui.reset();
    }
};

inline Panel panelFrom(pmhost::Ref<hostabi::IMpUnknown> object)
{
    Panel p;
    p.ui = pmhost::Ref<hostabi::IMpUserInterface>::adopt(static_cast<hostabi::IMpUserInterface*>(object.detach()));
    p.probe = p.ui.query<Probe>(probeIid());
    p.winGdi = p.ui.query<hostabi::IMpGraphicsWinGdi>(hostabi::kIMpGraphicsWinGdi);
    p.composited = p.ui.query<hostabi::IPmGraphicsComposited>(hostabi::kIPmGraphicsComposited);
    return p;
}

// The count after one more addRef, given back at once.
inline int32_t countOf(hostabi::IMpUnknown* part)
{
    const int32_t n = part->addRef();
    part->release();
    return n - 1;
}

class WindowKitTest : public testing::Test {
protected:
    void SetUp() override
    {
        lib = pmhost::ModuleLibrary::load(pmtest::testModule("WinKit"));
        pmhost::pumpWindowMessages();
    }
    void TearDown() override { pmhost::pumpWindowMessages(); }

    // Creates a panel and hands it `host` at once, as the factory does for first-generation
    // panels; fails the test when that does not succeed.
    Panel create(const std::u16string& identifier)
    {
        pmhost::CreateResult r = lib->createAndAttach(identifier, 2, host.object());
        EXPECT_EQ(r.code, 0) << pmhost::narrow(identifier);
        Panel p = panelFrom(std::move(r.object));
        EXPECT_TRUE(p.probe) << pmhost::narrow(identifier);
        return p;
    }

    HINSTANCE module() const { return static_cast<HINSTANCE>(lib->nativeHandle()); }

    // Whether the module's panel window class is registered.
    bool classRegistered() const
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        return GetClassInfoExW(module(), L"DefaultMpWClass", &windowClass) != 0;
    }

    std::unique_ptr<pmhost::ModuleLibrary> lib;
    pmhost::GuiHost host;
    pmhost::WindowsGuiServices services{host};
    pmhost::HostWindow parent{320, 240};
};

} // namespace wintest
