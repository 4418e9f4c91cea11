#pragma once
// Checks a module against its pin description: every described class is created through the
// factory (the kind from the description) and released again; further checks run on each
// created object in between. A second-generation panel is first started as the host starts one
// (setHost with GUI services of its own, then initialize). Runs on the caller's thread, which
// for panels must be the thread the host would use for them (pmhost: its only thread).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "abi/core.h"
#include "core/module_library.h"
#include "description/pin_description.h"

namespace pmhost {

// One way a module disagrees with its description: where in the file, and why.
struct Disagreement {
    int line = 0;
    std::string cause;
};

// A class under check: its description and the object the factory created for it. The
// object belongs to checkModule and is valid during the check only; a check that needs more
// objects (say, one attached to a host of its own) creates them through `library`.
struct ClassUnderCheck {
    const ModuleLibrary& library;
    const ModuleDescription& module;
    const PluginDescription& plugin;
    abi::IMpUnknown* object;
};

// A further check of a created class: appends what it finds to `found`. Checks run in order,
// each on the same object, and must leave the object's reference count as they found it.
using ClassCheck = std::function<void(const ClassUnderCheck& subject, std::vector<Disagreement>& found)>;

struct ClassReport {
    const PluginDescription* plugin = nullptr;
    int32_t createResult = abi::kFail;  // the factory's result
    bool created = false;               // result 0 and an object
    std::vector<Disagreement> disagreements;
};

// The checks `pmhost info` runs on every created class, after creation itself: a processor
// accepts every described pin in attachBuffer (processor_checks.h), a panel takes a value on
// every described pin through setPin (panel_checks.h).
std::vector<ClassCheck> standardClassChecks();

// One report per described class, in file order. A class that does not create is one
// disagreement at its <plugin> line, and its further checks do not run.
std::vector<ClassReport> checkModule(const ModuleLibrary& library, const ModuleDescription& module,
                                     const std::vector<ClassCheck>& checks);

} // namespace pmhost
