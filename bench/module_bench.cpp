// The rest of the table: Orbelle's value events through `process` against a plain dispatch of
// the same events; both panels rendering through the recording context against rendering
// through a context that keeps nothing; loading and unloading a module through the host
// library against loading an empty shared library.

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "described_processor.h"
#include "drawing/call_logging_context.h"
#include "gui/gui_host.h"
#include "gui/gui_panel.h"
#include "ratio_table.h"
#include "silent_drawing_context.h"

namespace {

using namespace pmhost;

// ---- Orbelle: value events -------------------------------------------------------------

constexpr int32_t kOrbelleBlock = 64;
constexpr int32_t kMidiChannel = 4;
constexpr int32_t kNoteNumber = 5;

// Sixteen value events in a block, on the channel and note inputs: with the gate shut they
// change what the next note will be and send nothing.
std::vector<abi::BlockEvent> valueEvents()
{
    std::vector<abi::BlockEvent> events(16);
    for (size_t i = 0; i < events.size(); ++i) {
        abi::BlockEvent& e = events[i];
        e.time = int32_t(i) * 4;
        e.kind = abi::kEventPinValue;
        e.pinIndex = i % 2 ? kNoteNumber : kMidiChannel;
        e.size = 4;
        const int32_t value = i % 2 ? int32_t(40 + i) : int32_t(1 + i % 16);
        std::memcpy(e.inlineData, &value, 4);
        e.next = i + 1 < events.size() ? &events[i + 1] : nullptr;
    }
    return events;
}

void OrbelleValueEvents(benchmark::State& state)
{
    static const pmtest::DescribedModule orbelle("Orbelle");
    RunnerOptions options;
    options.maxBlockSize = kOrbelleBlock;
    auto runner = orbelle.run("Orbelle", true, options);
    runner->runBlock(kOrbelleBlock); // the start events
    std::vector<abi::BlockEvent> events = valueEvents();
    for (auto _ : state) {
        runner->plugin()->process(kOrbelleBlock, events.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(events.size()));
}

// The reference: each event's value stored in its pin's slot, as plainly as it can be done.
[[gnu::noinline]] void dispatchPlainly(const abi::BlockEvent* e, int32_t* values)
{
    for (; e; e = e->next)
        std::memcpy(&values[e->pinIndex & 7], e->inlineData, 4);
}

void PlainValueDispatch(benchmark::State& state)
{
    std::vector<abi::BlockEvent> events = valueEvents();
    int32_t values[8] = {};
    for (auto _ : state) {
        dispatchPlainly(events.data(), values);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(events.size()));
}

BENCHMARK(OrbelleValueEvents);
BENCHMARK(PlainValueDispatch);

// ---- Panels: renders -------------------------------------------------------------------

struct Panel {
    std::unique_ptr<ModuleLibrary> library;
    GuiHost host;
    std::unique_ptr<GuiPanel> panel;
};

// The panel of a built module, arranged at 100 x 60 and shown (Orbelle lit) with a label.
Panel& panel(const char* module, const char16_t* identifier)
{
    static std::map<std::string, std::unique_ptr<Panel>> panels;
    std::unique_ptr<Panel>& p = panels[module];
    if (!p) {
        p = std::make_unique<Panel>();
        p->library = ModuleLibrary::load(pmtest::builtModule(module));
        p->panel = std::make_unique<GuiPanel>(GuiPanel::create(*p->library, identifier, p->host));
        p->panel->arrange({0, 0, 100, 60});
        if (std::string(module) == "Orbelle")
            p->panel->deliverBool(15, true); // lit
        p->panel->deliverText(8, u"Label");
    }
    return *p;
}

void RenderPanel(benchmark::State& state, bool recording, const char* module, const char16_t* identifier)
{
    Panel& p = panel(module, identifier);
    pmtest::SilentDrawingContext silent;
    for (auto _ : state) {
        if (recording) {
            CallLoggingContext context;
            p.panel->render(context.object());
        } else {
            p.panel->render(silent.object());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(RenderPanel, OrbelleRecording, true, "Orbelle", u"Orbelle");
BENCHMARK_CAPTURE(RenderPanel, OrbelleSilent, false, "Orbelle", u"Orbelle");
BENCHMARK_CAPTURE(RenderPanel, QuadrelRecording, true, "Quadrel", u"My Quadrel");
BENCHMARK_CAPTURE(RenderPanel, QuadrelSilent, false, "Quadrel", u"My Quadrel");

// ---- Loading ---------------------------------------------------------------------------

// A copy of Sievelet.pmx that nothing else in this program loads: the suites above keep the
// built modules loaded, and loading a loaded library only counts a reference.
void LoadAndUnloadModule(benchmark::State& state)
{
    const auto copy = std::filesystem::temp_directory_path() /
                      ("pm_bench_load_" + std::to_string(getpid()) + ".pmx");
    std::filesystem::copy_file(pmtest::builtModule("Sievelet"), copy, std::filesystem::copy_options::overwrite_existing);
    for (auto _ : state)
        ModuleLibrary::load(copy).reset();
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove(copy);
}

void LoadAndUnloadEmptyLibrary(benchmark::State& state)
{
    for (auto _ : state) {
        void* handle = dlopen(PM_EMPTY_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            state.SkipWithError(dlerror());
            break;
        }
        dlclose(handle);
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(LoadAndUnloadModule);
BENCHMARK(LoadAndUnloadEmptyLibrary);

const bool rowsAdded = [] {
    pmbench::addRow({"Orbelle value events through process, vs plain dispatch", "OrbelleValueEvents",
                     "PlainValueDispatch", 0, ""});
    pmbench::addRow({"Orbelle panel renders, recording context, vs silent one", "RenderPanel/OrbelleRecording",
                     "RenderPanel/OrbelleSilent", 0, ""});
    pmbench::addRow({"Quadrel panel renders, recording context, vs silent one", "RenderPanel/QuadrelRecording",
                     "RenderPanel/QuadrelSilent", 0, ""});
    pmbench::addRow({"Sievelet.pmx load and unload, vs an empty library", "LoadAndUnloadModule",
                     "LoadAndUnloadEmptyLibrary", 0, ""});
    return true;
}();

} // namespace
