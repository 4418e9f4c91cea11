#pragma once
// Helpers the validator's tests share: loading the module under test, naming pins and classes
// the way reports name them, seeded random numbers and typed sample values.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/module_library.h"
#include "validate/catalogue.h"

namespace pmhost::validate {

// Loads the module (a step of its own); throws HostError when it cannot be loaded.
std::unique_ptr<ModuleLibrary> loadModule(const Subject& subject, TestContext& context);

// Whether the module reports itself as a checking build (kit text ending " (Debug)"): such a
// build stops on values that disagree with its pins, so tests send those only to optimised
// builds.
bool isCheckingBuild(const ModuleLibrary& library);

// Whether the described class creates as a first-generation panel (IMpUserInterface without
// IMpUserInterface2): the window-based bases (window_panel_tests.h). False for a processor or a
// class that does not create.
bool isFirstGenerationPanel(const ModuleLibrary& library, const Subject& subject);

// "Sievelet.xml:9": the description's file name and a line.
std::string descriptionLine(const Subject& subject, int line);
// "processor \"Orbelle\" (Orbelle.xml:5)".
std::string classLabel(const Subject& subject);
// "pin 2 \"audioOut\" (Sievelet.xml:9)", or "pin 7 (not described)".
std::string pinLabel(const Subject& subject, int32_t index);
// The described pin of that index, or null.
const PinDescription* describedPin(const Subject& subject, int32_t index);

// A known identifier with one byte of its last eight changed: one no object may answer.
abi::Guid nearMiss(abi::Guid iid);

// Random numbers from the run's seed, different for each test and class.
std::mt19937_64 randomFor(const Subject& subject, const TestContext& context, const char* testName);

// Bytes of a value of the pin's type: bool 1, int and float 4, text 2 per code unit; 0 for
// stream pins.
int32_t rawSizeOf(PinType type);
// A few raw values of the pin's type, each within its described limits: the default, the
// limits, and random ones. Empty for midi and audio pins.
std::vector<std::vector<uint8_t>> sampleValues(const PinDescription& pin, std::mt19937_64& random);
// "bool", "int 5", "float 0.25", "text \"ab\"" for a raw value of the pin's type, for steps.
std::string valueText(const PinDescription& pin, const std::vector<uint8_t>& bytes);

} // namespace pmhost::validate
