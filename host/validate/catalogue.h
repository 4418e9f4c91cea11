#pragma once
// The validator's tests: each has a name ("processor.allocations"), a one-line summary, and a
// scope that says what it runs on: the module library, or each described class of a kind.

#include <filesystem>
#include <string>
#include <vector>

#include "description/pin_description.h"
#include "validate/test_context.h"

namespace pmhost::validate {

enum class Scope { Library, Class, Processor, Panel };

// What a test runs on. `description` is null when the module has none beside it; `plugin` is
// null for library tests.
struct Subject {
    std::filesystem::path module;
    const ModuleDescription* description = nullptr;
    const PluginDescription* plugin = nullptr;
    // Why the description beside the module could not be read ("file:line: cause"); empty
    // when it was read or there is none.
    std::string descriptionError;
};

using TestBody = void (*)(const Subject& subject, TestContext& context);

struct TestDefinition {
    const char* name;
    Scope scope;
    const char* summary;
    TestBody body;
};

// Every test, in the order they run.
const std::vector<TestDefinition>& allTests();

// The tests of each family (library_tests.cpp, class_tests.cpp, processor_tests.cpp,
// panel_tests.cpp).
std::vector<TestDefinition> libraryTests();
std::vector<TestDefinition> classTests();
std::vector<TestDefinition> processorTests();
std::vector<TestDefinition> panelTests();

// One test on one subject.
struct TestCase {
    const TestDefinition* test = nullptr;
    Subject subject;

    // "-" for library tests, else "processor \"Orbelle\"" style.
    std::string className() const;
};

// The cases of one module, in running order: library tests, then every described class's
// tests in the description's order.
std::vector<TestCase> casesFor(const std::filesystem::path& module, const ModuleDescription* description,
                               const std::string& descriptionError = {});

} // namespace pmhost::validate
