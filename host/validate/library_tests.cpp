// Tests of the module library as a whole: its export, its factory, its kit information and
// its registry's answers for classes it does not have.

#include <algorithm>
#include <cctype>
#include <cstring>
#include <regex>

#include "core/export_table.h"
#include "core/text.h"
#include "validate/catalogue.h"
#include "validate/test_support.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace pmhost::validate {

namespace {

// Looks MP_GetFactory up in the loaded library with GetProcAddress or dlsym. The result is null
// when the symbol is absent.
abi::GetFactoryFunction entryPoint(const ModuleLibrary& library)
{
#if defined(_WIN32)
    return reinterpret_cast<abi::GetFactoryFunction>(
        reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library.nativeHandle()), "MP_GetFactory")));
#else
    return reinterpret_cast<abi::GetFactoryFunction>(dlsym(library.nativeHandle(), "MP_GetFactory"));
#endif
}

// Reads the export names from the module file itself. It passes only when exactly one name is
// exported and that name is MP_GetFactory.
void exportsTest(const Subject& subject, TestContext& context)
{
    context.step("read the export table of " + subject.module.filename().string());
    const std::vector<std::string> names = readExports(subject.module);
    std::string list;
    for (const std::string& n : names)
        list += (list.empty() ? "" : ", ") + n;
    if (names.size() == 1 && names.front() == "MP_GetFactory")
        context.note("MP_GetFactory alone");
    else
        context.fail("exports " + (list.empty() ? std::string("nothing") : list) + ": expected MP_GetFactory alone");
}

// Calls MP_GetFactory twice, then checks the factory's interfaces and its refusal of an unknown
// identifier. Finally it checks that addRef and release both answer 1, as an uncounted factory
// does.
void factoryTest(const Subject& subject, TestContext& context)
{
    auto library = loadModule(subject, context);
    const abi::GetFactoryFunction getFactory = entryPoint(*library);
    if (!getFactory) {
        context.fail("no MP_GetFactory");
        return;
    }
    context.step("MP_GetFactory twice");
    void* first = nullptr;
    void* second = nullptr;
    // Both calls must succeed and give the same pointer.
    const int32_t r1 = getFactory(&first);
    const int32_t r2 = getFactory(&second);
    if (r1 != abi::kOk || r2 != abi::kOk || !first)
        context.fail("MP_GetFactory answered " + std::to_string(r1) + " and " + std::to_string(r2) + ": expected 0");
    else if (first != second)
        context.fail("MP_GetFactory gave two different factories");
    // Without a factory pointer the remaining checks cannot run.
    if (!first)
        return;
    auto* factory = static_cast<abi::IMpUnknown*>(first);

    context.step("query the factory's interfaces");
    // All three queries must answer, and the answers are compared as raw pointers below.
    void* parts[3] = {};
    const abi::Guid iids[3] = {abi::kIMpFactory2, abi::kIMpFactory, abi::kIMpUnknown};
    const char* names[3] = {"IMpFactory2", "IMpFactory", "IMpUnknown"};
    for (int i = 0; i < 3; ++i) {
        const int32_t r = factory->queryInterface(iids[i], &parts[i]);
        if (r != abi::kOk || !parts[i])
            context.fail(std::string("the factory does not answer ") + names[i] + " (result " + std::to_string(r) + ")");
    }
    // Together the two comparisons require all three interfaces to be one part.
    if (parts[0] && parts[1] && parts[0] != parts[1])
        context.fail("IMpFactory2 and IMpFactory answer different parts of the factory");
    if (parts[1] && parts[2] && parts[1] != parts[2])
        context.fail("IMpUnknown answers another part of the factory than IMpFactory");

    void* miss = &context; // anything but null: the factory must clear it
    const int32_t r = factory->queryInterface(nearMiss(abi::kIMpFactory2), &miss);
    if (r != abi::kNotSupported || miss)
        context.fail("an unknown identifier gives result " + std::to_string(r) +
                     (miss ? " and a pointer" : "") + ": expected -2 and null");

    context.step("addRef and release on the factory");
    // Three rounds in which addRef and release must both answer 1. A counted factory shows 2 and
    // 1, and the loop stops at the first such round.
    for (int i = 0; i < 3; ++i) {
        const int32_t a = factory->addRef();
        const int32_t b = factory->release();
        if (a != 1 || b != 1) {
            context.fail("the factory is counted: addRef answered " + std::to_string(a) + ", release " +
                         std::to_string(b) + " (expected 1 and 1: it lives until the library unloads)");
            break;
        }
    }
    context.note("one factory, answers IMpFactory2, IMpFactory and IMpUnknown");
}

// Checks the kit version and text, then checks that small buffers get nothing written past their
// capacity.
void kitInfoTest(const Subject& subject, TestContext& context)
{
    auto library = loadModule(subject, context);
    abi::IMpFactory* factory = library->factory();
    // Every cell starts as this value, so any cell no longer holding it was written.
    constexpr char16_t guard = 0xBEEF;

    context.step("getKitInfo with room to spare");
    int32_t version = 0;
    std::vector<char16_t> buffer(256, guard);
    // 256 characters leave room for the text and its terminator.
    const int32_t r = factory->getKitInfo(&version, 256, buffer.data());
    // A text without a terminator inside the buffer fails, and the test stops.
    const auto end = std::find(buffer.begin(), buffer.end(), u'\0');
    if (r != abi::kOk || end == buffer.end()) {
        context.fail("getKitInfo answered " + std::to_string(r) + " without a terminated text");
        return;
    }
    const std::string text = narrow(std::u16string(buffer.begin(), end));
    if (version != 30800)
        context.fail("kit version " + std::to_string(version) + ": expected 30800");
    // A text such as "MS Compiler V12 (Release)" matches; anything else fails.
    static const std::regex form(R"(MS Compiler V[0-9]+ \((Release|Debug)\))");
    if (!std::regex_match(text, form))
        context.fail("kit text \"" + text + "\": expected \"MS Compiler V\", a number and \" (Release)\" or \" (Debug)\"");

    // The length excludes the terminator.
    const int32_t length = static_cast<int32_t>(end - buffer.begin());
    // Capacity length leaves no room for the terminator, and length + 1 fits it exactly. For
    // example, with length 25 the buffer has 41 cells and cells 25 to 40 must keep the guard
    // value.
    for (int32_t capacity : {0, 1, 5, length, length + 1}) {
        context.step("getKitInfo into " + std::to_string(capacity) + " characters");
        std::vector<char16_t> small(static_cast<size_t>(length) + 16, guard);
        factory->getKitInfo(&version, capacity, small.data());
        // Only cells at or past the capacity are checked; the return code of these calls is not
        // judged.
        for (size_t i = static_cast<size_t>(capacity); i < small.size(); ++i) {
            if (small[i] != guard) {
                context.fail("getKitInfo with room for " + std::to_string(capacity) + " characters wrote character " +
                             std::to_string(i) + ", past the buffer");
                return;
            }
        }
    }
    context.note("version 30800, \"" + text + "\"; small buffers respected");
}

// Swaps the case of each ASCII letter, so "Gain" becomes "gAIN".
std::u16string otherCase(const std::string& identifier)
{
    std::string s = identifier;
    for (char& c : s)
        c = std::isupper(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                                                         : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // An identifier with no letters is unchanged, so it gives an empty string and no probe is
    // added for it.
    return s == identifier ? std::u16string() : widen(s);
}

// Asks create and createAndAttach for keys the registry should not have. Each must answer -2 and
// give no object.
void registryTest(const Subject& subject, TestContext& context)
{
    auto library = loadModule(subject, context);
    struct Probe {
        std::u16string identifier;
        int32_t kind;
        std::string what;
    };
    // An identifier containing a non-ASCII character that no module registers, tried with kinds 0
    // and 2.
    std::vector<Probe> probes = {{u"no such class \u00e9", 0, "an unregistered identifier (kind 0)"},
                                 {u"no such class \u00e9", 2, "an unregistered identifier (kind 2)"}};
    if (subject.description) {
        for (const PluginDescription& plugin : subject.description->plugins) {
            // Each described identifier is also tried with kind 1, which must be refused.
            probes.push_back({widen(plugin.identifier), 1, "\"" + plugin.identifier + "\" with kind 1"});
            // The identifier in the other letter case is tried with the class's own kind, so a
            // case-insensitive lookup would show up here.
            if (std::u16string other = otherCase(plugin.identifier); !other.empty())
                probes.push_back({other, static_cast<int32_t>(plugin.kind),
                                  "\"" + narrow(other) + "\" (\"" + plugin.identifier + "\" in other letter case)"});
        }
    }
    for (const Probe& p : probes) {
        context.step("create " + p.what);
        CreateResult created = library->create(p.identifier, p.kind);
        if (created.code != abi::kNotSupported || created.object)
            context.fail("create of " + p.what + " answered " + std::to_string(created.code) +
                         (created.object ? " with an object" : "") + ": expected -2 and no object");
        context.step("createAndAttach " + p.what);
        // A null host is passed, because these keys must be refused before any host is used.
        CreateResult attached = library->createAndAttach(p.identifier, p.kind, nullptr);
        if (attached.code != abi::kNotSupported || attached.object)
            context.fail("createAndAttach of " + p.what + " answered " + std::to_string(attached.code) +
                         (attached.object ? " with an object" : "") + ": expected -2 and no object");
    }
    // Counts every probe, whether or not it failed.
    context.note(std::to_string(probes.size()) + " unknown keys refused with -2");
}

void descriptionTest(const Subject& subject, TestContext& context)
{
    context.step("read the description");
    // A description that could not be read fails the test. A missing description is only a
    // warning, and the library tests still run.
    if (!subject.descriptionError.empty()) {
        context.fail(subject.descriptionError);
        return;
    }
    if (!subject.description) {
        context.warn("no description beside the module (" + descriptionFileFor(subject.module).filename().string() +
                     "): its classes and pins are unknown, so only the library was tested");
        return;
    }
    // Adds up the pins of all described classes for the note.
    size_t pins = 0;
    for (const PluginDescription& plugin : subject.description->plugins)
        pins += plugin.pins.size();
    context.note(std::to_string(subject.description->plugins.size()) + " classes, " + std::to_string(pins) +
                 " pins described");
}

} // namespace

// The five library-scope tests, each with its name, scope, summary and function.
std::vector<TestDefinition> libraryTests()
{
    return {
        {"library.exports", Scope::Library, "the library exports MP_GetFactory and nothing else", exportsTest},
        {"library.factory", Scope::Library,
         "MP_GetFactory gives one uncounted factory answering IMpFactory2, IMpFactory and IMpUnknown", factoryTest},
        {"library.kit-info", Scope::Library,
         "kit version 30800 and text; small buffers get nothing written past them", kitInfoTest},
        {"library.registry", Scope::Library,
         "unregistered identifiers, other letter case and kind 1 give -2 and no object", registryTest},
        {"library.description", Scope::Library, "a pin description lies beside the module", descriptionTest},
    };
}

} // namespace pmhost::validate
