// `pmhost info` with a description beside the module: the classes and pins listed, each class
// created once through the factory and released, and every disagreement reported with the
// description's file and line.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "describe_kit_api.h"
#include "commands/info_command.h"
#include "module_paths.h"
#include "description/processor_checks.h"

using namespace pmhost;
using testing::HasSubstr;
using testing::Not;

namespace {

struct InfoRun {
    int failures;
    std::string out;
    std::string err;
};

InfoRun info(const std::filesystem::path& module, const std::vector<ClassCheck>& checks = standardClassChecks())
{
    std::ostringstream out, err;
    const int failures = runInfo({module}, out, err, checks);
    return {failures, out.str(), err.str()};
}

// What follows the kit line (whose text names the build).
std::string afterKit(const std::string& out)
{
    const auto at = out.find("  exports:");
    return at == std::string::npos ? out : out.substr(at);
}

// A copy of the test module in a folder of its own, with the given description beside it.
class ModuleCopy {
public:
    ModuleCopy(const std::string& name, const std::string& description)
    {
        // One folder per build folder, so presets tested side by side do not meet.
        const auto build = std::hash<std::string>{}(std::filesystem::current_path().string());
        dir_ = std::filesystem::temp_directory_path() /
               ("pm_describe_info_" + std::to_string(build) + "_" + name);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        module_ = dir_ / (name + ".pmx");
        std::filesystem::copy_file(pmtest::testModule("DescribeKit"), module_);
        std::ofstream(dir_ / (name + ".xml")) << description;
    }
    ~ModuleCopy() { std::filesystem::remove_all(dir_); }
    const std::filesystem::path& module() const { return module_; }
    std::filesystem::path description() const { return descriptionFileFor(module_); }

private:
    std::filesystem::path dir_;
    std::filesystem::path module_;
};

TEST(InfoDescription, ListsEveryClassWithItsPinsAndCreatesEach)
{
    const auto module = pmtest::testModule("DescribeKit");
    const InfoRun run = info(module);
    EXPECT_EQ(run.failures, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(afterKit(run.out),
              "  exports: MP_GetFactory (ok)\n"
              "  description: " + descriptionFileFor(module).string() + "\n"
              "  class \"Tone\", processor (kind 0), shown as \"Tone Generator\": creates: yes\n"
              "    0  notesIn   in   midi\n"
              "    1  signalIn  in   audio\n"
              "    2  signal    out  audio\n"
              "    3  gate      in   bool   default true\n"
              "    4  steps     in   int    default -3, -8 to 8\n"
              "    5  level     in   float  default 0.25, up to 1\n"
              "    6  label     in   text   default \"Tone & hum\"\n"
              "    7  busy      out  bool   default false\n"
              "  class \"Tone\", panel (kind 2), shown as \"Tone Panel\": creates: yes\n"
              "    0  held   out  bool   default false, sends to processor pin 3 gate\n"
              "    1  shown  in   bool   default false, receives from processor pin 7 busy\n"
              "    2  knob   out  float  default 0.5, 0 to 1, sends to processor pin 5 level\n"
              "    3  title  in   text   default \"\"\n");
}

TEST(InfoDescription, AModuleWithoutDescriptionReportsTheKitAlone)
{
    const InfoRun run = info(pmtest::testModule("TestKit"));
    EXPECT_EQ(run.failures, 0);
    EXPECT_THAT(run.out, HasSubstr("exports: MP_GetFactory (ok)\n"));
    EXPECT_THAT(run.out, Not(HasSubstr("description")));
    EXPECT_THAT(run.out, Not(HasSubstr("class")));
}

TEST(InfoDescription, DisagreementsAreReportedWithTheDescriptionsLine)
{
    struct Case {
        const char* label;
        std::string description;
        const char* out;   // in the listing
        std::string err;   // after "pmhost: <description file>"
    };
    const std::vector<Case> cases = {
        {"class not registered",
         "<module>\n"
         "  <plugin id=\"Tone\" kind=\"processor\" name=\"Tone\"/>\n"
         "  <plugin id=\"Ghost\" kind=\"processor\" name=\"Ghost\"/>\n"
         "</module>\n",
         "class \"Ghost\", processor (kind 0), shown as \"Ghost\": creates: no (result -2)\n",
         ":3: class \"Ghost\" of kind 0 (processor) does not create (result -2)\n"},
        {"registered under the other kind",
         "<module>\n  <plugin id=\"Broken\" kind=\"panel\" name=\"B\"/>\n</module>\n",
         "creates: no (result -2)\n", ":2: class \"Broken\" of kind 2 (panel) does not create (result -2)\n"},
        {"creator fails",
         "<module>\n  <plugin id=\"Broken\" kind=\"processor\" name=\"B\"/>\n</module>\n",
         "creates: no (result -1)\n", ":2: class \"Broken\" of kind 0 (processor) does not create (result -1: its "
         "constructor threw, or a second class is registered under this identifier and kind)\n"},
        {"malformed description",
         "<module>\n  <plugin id=\"Tone\" kind=\"processor\" name=\"T\">\n    <pin index=\"0\"/>\n  </plugin>\n</module>\n",
         "  description: ", ":3: <pin> has no \"name\" attribute\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ModuleCopy copy("Case" + std::to_string(n++), c.description);
        const InfoRun run = info(copy.module());
        EXPECT_EQ(run.failures, 1);
        EXPECT_THAT(run.out, HasSubstr("kit: version 30800"));
        EXPECT_THAT(run.out, HasSubstr(c.out));
        EXPECT_THAT(run.err, HasSubstr("pmhost: " + copy.description().string() + c.err));
    }
}

TEST(InfoDescription, AnUnreadableDescriptionFails)
{
    // A folder where the description should be.
    const ModuleCopy copy("Unreadable", "");
    std::filesystem::remove(copy.description());
    std::filesystem::create_directory(copy.description());
    const InfoRun run = info(copy.module());
    EXPECT_EQ(run.failures, 1);
    EXPECT_THAT(run.err, HasSubstr(copy.description().string() + ": cannot be read: not a regular file"));
}

// Further checks run on each created object, in order, while it is the only live object of the
// module; what they find is reported at the line they name.
TEST(InfoDescription, FurtherChecksRunOnEachCreatedClass)
{
    const ModuleCopy copy("Checked",
                          "<module>\n"
                          "  <plugin id=\"Tone\" kind=\"processor\" name=\"T\">\n"
                          "    <pin index=\"0\" name=\"gate\" direction=\"in\" type=\"bool\"/>\n"
                          "  </plugin>\n"
                          "  <plugin id=\"Broken\" kind=\"processor\" name=\"B\"/>\n"
                          "  <plugin id=\"Tone\" kind=\"panel\" name=\"T\"/>\n"
                          "</module>\n");
    std::vector<std::string> seen;
    std::vector<int32_t> live;
    const ClassCheck record = [&](const ClassUnderCheck& subject, std::vector<Disagreement>&) {
        seen.push_back(subject.plugin.identifier + "/" + pluginKindName(subject.plugin.kind));
        void* out = nullptr;
        pmhost::abi::Guid iid;
        std::memcpy(iid.bytes, describekit::kLiveCountIid, 16);
        ASSERT_EQ(subject.object->queryInterface(iid, &out), 0);
        auto* counter = static_cast<describekit::ILiveCount*>(out);
        live.push_back(counter->liveObjects());
        counter->release();
    };
    const ClassCheck rejectFirstPin = [](const ClassUnderCheck& subject, std::vector<Disagreement>& found) {
        if (!subject.plugin.pins.empty())
            found.push_back({subject.plugin.pins[0].line, "pin 0 rejected"});
    };
    const InfoRun run = info(copy.module(), {record, rejectFirstPin});
    EXPECT_EQ(run.failures, 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"Tone/processor", "Tone/panel"}));
    EXPECT_EQ(live, (std::vector<int32_t>{1, 1}));
    EXPECT_THAT(run.err, HasSubstr("pmhost: " + copy.description().string() + ":3: pin 0 rejected\n"));
    EXPECT_THAT(run.err, HasSubstr(":5: class \"Broken\""));
}

// The standard check: a processor of the class, attached to a host, accepts every described pin
// index in attachBuffer. A processor class that is no processor is reported at its <plugin>
// line; when it has fewer pins than described, the first pin whose type disagrees with what
// the processor announces at that index (the one after a lost initializePin); the processor
// the check creates is released before the next check runs.
TEST(InfoDescription, EveryDescribedPinMustBeAPinOfTheProcessor)
{
    // "Tone" has eight pins; the description gives it nine, one per line from line 3.
    std::string nine = "<module>\n  <plugin id=\"Tone\" kind=\"processor\" name=\"T\">\n";
    for (int i = 0; i < 9; ++i)
        nine += "    <pin index=\"" + std::to_string(i) + "\" name=\"p" + std::to_string(i) +
                "\" direction=\"in\" type=\"bool\"/>\n";
    nine += "  </plugin>\n  <plugin id=\"Plain\" kind=\"processor\" name=\"P\"/>\n</module>\n";
    const ModuleCopy copy("PinCheck", nine);

    const InfoRun run = info(copy.module());
    EXPECT_EQ(run.failures, 1);
    EXPECT_THAT(run.out, HasSubstr("class \"Tone\", processor (kind 0), shown as \"T\": creates: yes\n"));
    const std::string file = "pmhost: " + copy.description().string();
    EXPECT_EQ(run.err,
              file + ":5: pin 2 \"p2\" is described bool in, but the processor's pin 2 is an audio output: is an "
                     "initializePin missing before it? (processor \"Tone\" registers 8 of the 9 described pins)\n" +
              file + ":13: processor \"Plain\" does not answer IMpPlugin2\n");

    // Checks that follow find the module's own object alone.
    std::vector<int32_t> live;
    const ClassCheck countLive = [&](const ClassUnderCheck& subject, std::vector<Disagreement>&) {
        void* out = nullptr;
        pmhost::abi::Guid iid;
        std::memcpy(iid.bytes, describekit::kLiveCountIid, 16);
        ASSERT_EQ(subject.object->queryInterface(iid, &out), 0);
        auto* counter = static_cast<describekit::ILiveCount*>(out);
        live.push_back(counter->liveObjects());
        counter->release();
    };
    const auto library = ModuleLibrary::load(copy.module());
    const auto reports = checkModule(*library, parseDescriptionFile(copy.description()),
                                     {checkProcessorPins, countLive});
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].disagreements.size(), 1u);
    EXPECT_EQ(reports[1].disagreements.size(), 1u);
    EXPECT_EQ(live, (std::vector<int32_t>{1, 1}));
}

} // namespace
