/*
 * Gathers the four test families into one list, built on the first call and kept for the life of
 * the process, and expands that list into the cases of one module: each library-scope test once,
 * then, for each described plugin in description order, the class tests and the tests of its kind.
 */
#include "validate/catalogue.h"

namespace pmhost::validate {

const std::vector<TestDefinition>& allTests()
{
    static const std::vector<TestDefinition> tests = [] {
        std::vector<TestDefinition> all;
        for (auto family : {libraryTests, classTests, processorTests, panelTests})
            for (const TestDefinition& t : family())
                all.push_back(t);
        return all;
    }();
    return tests;
}

std::string TestCase::className() const
{
    if (!subject.plugin)
        return "-";
    return std::string(pluginKindName(subject.plugin->kind)) + " \"" + subject.plugin->identifier + "\"";
}

std::vector<TestCase> casesFor(const std::filesystem::path& module, const ModuleDescription* description,
                               const std::string& descriptionError)
{
    std::vector<TestCase> cases;
    for (const TestDefinition& test : allTests())
        if (test.scope == Scope::Library)
            cases.push_back({&test, {module, description, nullptr, descriptionError}});
    // Without a description only library cases exist. They are also the only cases that carry
    // descriptionError; plugin cases get an empty one.
    if (!description)
        return cases;
    for (const PluginDescription& plugin : description->plugins) {
        for (const TestDefinition& test : allTests()) {
            const bool applies = test.scope == Scope::Class ||
                                 (test.scope == Scope::Processor && plugin.kind == PluginKind::Processor) ||
                                 (test.scope == Scope::Panel && plugin.kind == PluginKind::Panel);
            if (applies)
                cases.push_back({&test, {module, description, &plugin, {}}});
        }
    }
    return cases;
}

} // namespace pmhost::validate
