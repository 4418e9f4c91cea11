// Tests every described class runs, processor or panel: creation through both factory calls,
// the starting count, the query table, destruction by the last release, and the host
// references given back by then.

#include <optional>

#include "abi/audio.h"
#include "abi/gui.h"
#include "audio/processor_runner.h"
#include "core/text.h"
#include "description/described_module.h"
#include "drawing/call_logging_context.h"
#include "gui/gui_panel.h"
#include "validate/catalogue.h"
#include "validate/test_support.h"
#include "validate/window_panel_tests.h"

namespace pmhost::validate {

namespace {

// The count an object holds now, found with one addRef and one release.
int32_t countOf(abi::IMpUnknown* object)
{
    // Returns the count the object holds before the call: addRef raises it and release brings it
    // back and answers the new value. For example, an object at 1 goes to 2, then back to 1, and 1
    // is returned.
    object->addRef();
    return object->release();
}

// A panel gets setHost and initialize before its last release, as a host always does (the
// earlier GUI framework revision insists on it in checking builds). A first-generation panel
// takes its host through IMpLegacyInitialization, unless the factory handed it over already.
void startPanel(abi::IMpUnknown* object, GuiHost& host, bool attached)
{
    // Tries IMpUserInterface2 first. When it answers, the panel gets setHost and initialize, and
    // the reference the query added is released before returning.
    void* ui = nullptr;
    if (object->queryInterface(abi::kIMpUserInterface2, &ui) == abi::kOk && ui) {
        auto* panel = static_cast<abi::IMpUserInterface2*>(ui);
        panel->setHost(host.object());
        panel->initialize();
        panel->release();
        return;
    }
    // Cleared again so that the null check below judges only the IMpUserInterface query.
    ui = nullptr;
    if (object->queryInterface(abi::kIMpUserInterface, &ui) != abi::kOk || !ui)
        return;
    auto* panel = static_cast<abi::IMpUserInterface*>(ui);
    void* legacy = nullptr;
    // attached is true after createAndAttach, which already handed the host over. In that case the
    // legacy setHost is skipped, and only initialize follows.
    if (!attached && object->queryInterface(abi::kIMpLegacyInitialization, &legacy) == abi::kOk && legacy) {
        static_cast<abi::IMpLegacyInitialization*>(legacy)->setHost(host.object());
        static_cast<abi::IMpLegacyInitialization*>(legacy)->release();
    }
    // initialize runs whether or not IMpLegacyInitialization answered.
    panel->initialize();
    panel->release();
}

// Creates the class once through create and once through createAndAttach. It checks the result
// code, the starting count, whether a processor received its host, and that the last release
// answers 0.
void createTest(const Subject& subject, TestContext& context)
{
    auto library = loadModule(subject, context);
    const PluginDescription& plugin = *subject.plugin;
    const bool processor = plugin.kind == PluginKind::Processor;
    const auto kind = static_cast<int32_t>(plugin.kind);
    // A first-generation panel is only exercised when windowPanelsTestedHere() allows it.
    // Otherwise the test records a skip and creates nothing.
    if (!processor && !windowPanelsTestedHere() && isFirstGenerationPanel(*library, subject)) {
        skipWindowPanel(subject, context);
        return;
    }

    // Each pass builds fresh hosts and window services, so references taken in the create pass
    // cannot be counted in the createAndAttach pass.
    for (const bool attach : {false, true}) {
        const std::string how = attach ? "createAndAttach" : "create";
        AudioHost audioHost;
        GuiHost guiHost;
        const WindowPanelServices windowServices(guiHost);
        // Only createAndAttach receives this host. A processor gets the audio host and a panel
        // gets the GUI host.
        abi::IMpUnknown* host = processor ? audioHost.object() : guiHost.object();
        context.step(how + " " + classLabel(subject));
        CreateResult created = attach ? library->createAndAttach(widen(plugin.identifier), kind, host)
                                      : library->create(widen(plugin.identifier), kind);
        // Both a non-zero code and a missing object fail the pass. kFail adds the two known causes
        // to the message.
        if (created.code != abi::kOk || !created.object) {
            context.fail(how + " answered " + std::to_string(created.code) +
                         (created.object ? "" : " and no object") + ": expected 0 and the object" +
                         (created.code == abi::kFail
                              ? " (-1: the constructor threw, or a second class is registered under this identifier "
                                "and kind, which an optimised build refuses)"
                              : ""));
            // The other creation route is still tried.
            continue;
        }
        // The object is taken out of the result so that this test makes the last release itself.
        abi::IMpUnknown* object = created.object.detach();
        context.step("count of the new object (" + how + ")");
        // An object that starts above 1 fails here, and the release loop below still tries to free
        // it.
        const int32_t count = countOf(object);
        if (count != 1)
            context.fail("the object from " + how + " starts at count " + std::to_string(count) + ": expected 1");
        // A processor from createAndAttach must hold at least one reference on the audio host by
        // now. A processor from create must hold none.
        if (processor && attach && audioHost.outstandingReferences() == 0)
            context.fail("createAndAttach did not hand the processor its host (setHost through "
                         "IMpLegacyInitialization took no reference)");
        if (processor && !attach && audioHost.outstandingReferences() != 0)
            context.fail("create handed the processor a host it was not given");
        // Panels are started before their last release, as startPanel requires.
        if (!processor)
            startPanel(object, guiHost, attach);

        context.step("last release (" + how + ")");
        // release answers the count left. For example, an object that started at 3 answers 2, and
        // the loop below releases twice more to reach 0, stopping after at most 8 extra releases.
        int32_t remaining = object->release();
        // A count that started too high: release what is left so the object goes.
        for (int extra = 0; remaining > 0 && extra < 8; ++extra)
            remaining = object->release();
        // Only judged when the count started at 1, since a higher start has already failed above.
        if (count == 1 && remaining != 0)
            context.fail("the last release answered " + std::to_string(remaining) + ": expected 0");
    }
    // Written once for both passes; failures are recorded separately by context.fail.
    context.note("create and createAndAttach give 0 and an object at count 1; the last release destroys it");
}

// Pairs an interface identifier with the name used in messages and in the answered list.
struct Query {
    abi::Guid iid;
    const char* name;
};

// Creates one object and asks it for every required and optional interface. It checks that each
// answer adds one reference and each refusal adds none, that parts that must be identical are, and
// that an unknown identifier is refused.
void interfacesTest(const Subject& subject, TestContext& context)
{
    auto library = loadModule(subject, context);
    const PluginDescription& plugin = *subject.plugin;
    const bool processor = plugin.kind == PluginKind::Processor;
    GuiHost guiHost;
    const WindowPanelServices windowServices(guiHost); // outlives the object
    context.step("create " + classLabel(subject));
    CreateResult created = library->create(widen(plugin.identifier), static_cast<int32_t>(plugin.kind));
    if (created.code != abi::kOk || !created.object) {
        context.fail("create answered " + std::to_string(created.code));
        return;
    }
    // Borrowed: the reference from create stays with created. Each reference added by a query is
    // released near the end.
    abi::IMpUnknown* object = created.object.get();

    // A processor must answer four interfaces; a panel only IMpUnknown.
    const std::vector<Query> required = processor
        ? std::vector<Query>{{abi::kIMpPlugin2, "IMpPlugin2"}, {abi::kIMpPlugin, "IMpPlugin"},
                             {abi::kIMpUnknown, "IMpUnknown"}, {abi::kIMpLegacyInitialization, "IMpLegacyInitialization"}}
        : std::vector<Query>{{abi::kIMpUnknown, "IMpUnknown"}};
    std::vector<Query> optional;
    if (!processor) {
        // Each of these may be answered, or refused with exactly -2 and a null pointer.
        optional = {{abi::kIMpUserInterface2B, "IMpUserInterface2B"}, {abi::kIMpUserInterface2, "IMpUserInterface2"},
                    {abi::kIMpUserInterface, "IMpUserInterface"},     {abi::kIMpGraphics, "IMpGraphics"},
                    {abi::kIMpGraphics2, "IMpGraphics2"},             {abi::kIMpGraphics3, "IMpGraphics3"},
                    {abi::kIMpGraphics4, "IMpGraphics4"}};
        // The window panel interfaces are optional as well.
        for (const NamedInterface& i : windowPanelInterfaces())
            optional.push_back({i.iid, i.name});
    }

    // Holds each answered part together with the reference its query added, until the release loop
    // at the end.
    std::vector<std::pair<std::string, void*>> answered;
    auto ask = [&](const Query& q, bool mustAnswer) {
        context.step(std::string("query ") + q.name);
        // The counts around the query are compared. For example, an answer at count 1 must leave
        // 2, and a refusal must leave 1.
        const int32_t before = countOf(object);
        void* part = nullptr;
        const int32_t r = object->queryInterface(q.iid, &part);
        const int32_t after = countOf(object);
        if (r == abi::kOk && part) {
            if (after != before + 1)
                context.fail(std::string("a query for ") + q.name + " raised the count by " +
                             std::to_string(after - before) + ": expected 1");
            // The part is kept under its interface name so that find can compare identities later.
            answered.emplace_back(q.name, part);
        } else {
            // A required interface fails on any refusal. An optional one fails only if the refusal
            // is not -2 with null.
            if (mustAnswer)
                context.fail(std::string("does not answer ") + q.name + " (result " + std::to_string(r) + ")");
            else if (r != abi::kNotSupported || part)
                context.fail(std::string("a query for ") + q.name + " answered " + std::to_string(r) +
                             (part ? " with a pointer" : "") + ": expected 0 with a pointer, or -2 and null");
            if (after != before)
                context.fail(std::string("a refused query for ") + q.name + " changed the count");
        }
    };
    for (const Query& q : required)
        ask(q, true);
    for (const Query& q : optional)
        ask(q, false);

    // Returns the part answered under that name, or null if the query was refused. Two unanswered
    // names therefore compare equal.
    auto find = [&](const std::string& name) -> void* {
        for (auto& [n, p] : answered)
            if (n == name)
                return p;
        return nullptr;
    };
    if (processor) {
        // IMpUnknown through the IMpPlugin2 part leads back to the primary part.
        if (void* p2 = find("IMpPlugin2")) {
            void* unknown = nullptr;
            // Only the pointer matters here, not the result code. The extra reference taken by the
            // query is released just below.
            static_cast<abi::IMpUnknown*>(p2)->queryInterface(abi::kIMpUnknown, &unknown);
            if (unknown != find("IMpUnknown"))
                context.fail("IMpUnknown asked through the IMpPlugin2 part is not the primary part");
            if (unknown)
                static_cast<abi::IMpUnknown*>(unknown)->release();
        }
        // Passes when both are unanswered, since both sides are then null.
        if (find("IMpPlugin") != find("IMpUnknown"))
            context.fail("IMpPlugin and IMpUnknown answer different parts: both are the primary part");
    } else {
        // A panel must answer at least one of the two user interface generations.
        if (!find("IMpUserInterface2") && !find("IMpUserInterface"))
            context.fail("a panel answering neither IMpUserInterface2 nor IMpUserInterface");
        // The graphics interfaces form one chain: answering one means answering those below.
        const char* chain[] = {"IMpGraphics", "IMpGraphics2", "IMpGraphics3", "IMpGraphics4"};
        // Walks down from IMpGraphics4. For example, answering IMpGraphics3 without IMpGraphics2
        // fails.
        for (int level = 3; level > 0; --level)
            if (find(chain[level]) && !find(chain[level - 1]))
                context.fail(std::string("answers ") + chain[level] + " but not " + chain[level - 1]);
        // Every graphics level that answered must be the very same pointer as IMpGraphics.
        for (int level = 1; level < 4; ++level)
            if (find(chain[level]) && find(chain[0]) && find(chain[level]) != find(chain[0]))
                context.fail(std::string(chain[level]) + " answers another part than IMpGraphics: the chain is one part");
    }

    context.step("query an unknown identifier");
    // Starts non-null so that an implementation that leaves the pointer untouched is caught.
    void* miss = &context;
    const int32_t before = countOf(object);
    // nearMiss makes an identifier one byte off a known one, so a refusal is expected.
    const int32_t r = object->queryInterface(nearMiss(processor ? abi::kIMpPlugin2 : abi::kIMpUserInterface2), &miss);
    if (r != abi::kNotSupported || miss)
        context.fail("an unknown identifier (one byte off a known one) answered " + std::to_string(r) +
                     (miss ? " and a pointer" : "") + ": expected -2 and null");
    // A refused query must leave the count where it was.
    if (countOf(object) != before)
        context.fail("a refused query changed the count");

    std::string list;
    // Releases every reference the queries added and builds the list for the note.
    for (auto& [name, part] : answered) {
        list += (list.empty() ? "" : ", ") + name;
        static_cast<abi::IMpUnknown*>(part)->release();
    }
    // The panel gets setHost and initialize before created makes the last release.
    if (!processor)
        startPanel(object, guiHost, false);
    context.note("answers " + list + "; -2 otherwise");
}

// The references a processor or panel takes on the host's services are given back by its
// last release.
void hostReferencesTest(const Subject& subject, TestContext& context)
{
    // Checks that the last release gives back every reference taken on the host's services.
    auto library = loadModule(subject, context);
    const PluginDescription& plugin = *subject.plugin;
    if (plugin.kind == PluginKind::Processor) {
        // A processor is tested twice: attached through the factory, and created and then given
        // its host with setHost.
        for (const bool attach : {false, true}) {
            const std::string how = attach ? "createAndAttach" : "create and setHost";
            context.step(how + ", open, 4 blocks");
            RunnerOptions options;
            options.attachThroughFactory = attach;
            // The runner creates and opens the processor with the described pins, attaching it the
            // way options say.
            ProcessorRunner runner(*library, widen(plugin.identifier), runnerPins(plugin), options);
            // Recorded only to report how many references were taken when some are kept.
            const int32_t held = runner.host().outstandingReferences();
            // Four blocks of 64 make the processor do real work before it is released.
            for (int i = 0; i < 4; ++i)
                runner.runBlock(64);
            context.step("last release (" + how + ")");
            runner.releaseProcessor();
            const AudioHost& host = runner.host();
            // A positive count means references were kept. A negative count, or any over-release,
            // is reported separately below.
            if (host.outstandingReferences() > 0)
                context.fail("after its last release the processor still holds " +
                             std::to_string(host.outstandingReferences()) + " of the " + std::to_string(held) +
                             " references it took on the host (" + how + ")");
            if (host.overReleases() > 0 || host.outstandingReferences() < 0)
                context.fail("the processor released the host " + std::to_string(host.overReleases()) +
                             " times more than it took references (" + how + ")");
            // References to objects opened by name must balance to exactly zero, with no
            // over-releases.
            if (host.namedObjectReferences() != 0 || host.namedObjectOverReleases() != 0)
                context.fail("references to objects opened by name are not balanced");
        }
        context.note("every host reference given back by the last release");
        return;
    }

    // First-generation panels run the window panel version of this test under the same name.
    if (isFirstGenerationPanel(*library, subject)) {
        runWindowPanelTest("class.host-references", *library, subject, context);
        return;
    }
    // The host is declared outside the block so that it outlives the panel. It is checked after
    // the block ends, by which point the optional panel has been destroyed and its last release
    // made.
    GuiHost host;
    {
        context.step("create, setHost, initialize, render");
        std::optional<GuiPanel> panel;
        try {
            // A HostError while creating the panel makes the test a skip rather than a failure.
            panel.emplace(GuiPanel::create(*library, widen(plugin.identifier), host));
        } catch (const HostError& e) {
            context.skip(e.what());
            return;
        }
        // Arranging the panel and rendering it once into a logging context lets it take whatever
        // references drawing needs, before the release.
        panel->arrange({0, 0, 100, 60});
        CallLoggingContext drawing;
        panel->render(drawing.object());
        context.step("last release");
    }
    // The GUI base keeps one plain link to IMpHostGui that it never releases.
    if (host.references() > 1)
        context.fail("after its last release the panel still holds " + std::to_string(host.references()) +
                     " references to the host's GUI services (1 plain link is allowed)");
    // A negative count means the panel released more than it took.
    if (host.references() < 0)
        context.fail("the panel released the host's GUI services " + std::to_string(-host.references()) +
                     " times more than it took references");
    // The number reported is what remains, which is at most the one allowed plain link.
    context.note("host references given back (" + std::to_string(host.references()) + " plain link kept)");
}

} // namespace

// The three class-scope tests, each with its name, scope, summary and function.
std::vector<TestDefinition> classTests()
{
    return {
        {"class.create", Scope::Class,
         "create and createAndAttach give an object at count 1; createAndAttach hands a processor its host; "
         "the last release answers 0",
         createTest},
        {"class.interfaces", Scope::Class,
         "the query table: each answer raises the count by one, unknown identifiers give -2 and null", interfacesTest},
        {"class.host-references", Scope::Class,
         "every reference taken on the host's services is given back by the last release", hostReferencesTest},
    };
}

} // namespace pmhost::validate
