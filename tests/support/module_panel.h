#pragma once
// A panel of a built module, created through the host library the way the host creates it,
// with its own host services; and helpers for reading back what it sent and for counting
// what its render allocates.

#include <gtest/gtest.h>

#include <charconv>
#include <memory>
#include <string>
#include <vector>

#include "core/allocation_counter.h"
#include "gui/gui_host.h"
#include "gui/gui_panel.h"
#include "core/module_library.h"
#include "module_paths.h"
#include "description/pin_description.h"
#include "silent_drawing_context.h"

namespace pmtest {

class ModulePanel {
public:
    // Loads modules/<module>.pmx (examples/<name>.pmx for an ExampleFile), creates `identifier`
    // as a panel and arranges it at `rect`; the records of the creation and the first layout
    // are then cleared.
    template <typename ModuleName>
    ModulePanel(const ModuleName& module, const std::u16string& identifier, pmhost::abi::Rect rect)
        : lib(pmhost::ModuleLibrary::load(builtModule(module))),
          panel(pmhost::GuiPanel::create(*lib, identifier, host))
    {
        panel.arrange(rect);
        host.clearRecords();
    }

    // Delivers every pin's default from the module's description, in index order, as the
    // host does before anything else. The first failing result, or 0.
    int32_t deliverDescribedDefaults(const std::string& identifier)
    {
        const pmhost::ModuleDescription d =
            pmhost::parseDescriptionFile(pmhost::descriptionFileFor(lib->file()));
        const pmhost::PluginDescription* plugin = d.find(identifier, pmhost::PluginKind::Panel);
        if (!plugin)
            return pmhost::abi::kFail;
        int32_t result = pmhost::abi::kOk;
        for (const pmhost::PinDescription& pin : plugin->pins) {
            const int32_t r = panel.deliver(pin.index, pmhost::rawPinValue(pin.defaultValue));
            if (result == pmhost::abi::kOk)
                result = r;
        }
        return result;
    }

    // Allocations counted while the panel renders into a context that itself allocates
    // nothing; on Windows the module's heap imports are watched first.
    uint64_t allocationsInRender()
    {
        const int watched = pmhost::AllocationCounter::watchModule(lib->nativeHandle());
#if defined(_WIN32)
        EXPECT_GT(watched, 0) << "the module's heap imports are not watched";
#else
        (void)watched;
#endif
        SilentDrawingContext context;
        const uint64_t before = pmhost::AllocationCounter::count();
        {
            pmhost::AllocationCounter::Scope counting;
            panel.render(context.object());
        }
        return pmhost::AllocationCounter::count() - before;
    }

    std::unique_ptr<pmhost::ModuleLibrary> lib; // outlives the panel
    pmhost::GuiHost host;
    pmhost::GuiPanel panel;
};

// The values a panel sent, in order, as "name=value" with the pin's name from `names` (by pin
// id): one byte reads as a bool, four as a float (these panels send nothing else).
inline std::vector<std::string> sentValues(const pmhost::GuiHost& host, const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    for (const pmhost::PinTransmission& t : host.transmissions()) {
        const std::string name =
            t.pinId >= 0 && t.pinId < static_cast<int32_t>(names.size()) ? names[static_cast<size_t>(t.pinId)]
                                                                           : "pin" + std::to_string(t.pinId);
        std::string value = "?";
        if (auto b = t.asBool(); b && t.size == 1) {
            value = *b ? "true" : "false";
        } else if (auto f = t.asFloat(); f && t.size == 4) {
            char buffer[32];
            value.assign(buffer, std::to_chars(buffer, buffer + sizeof buffer, *f).ptr);
        }
        out.push_back(name + "=" + value);
    }
    return out;
}

} // namespace pmtest
