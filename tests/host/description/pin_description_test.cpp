// The pin description parser: the shipped descriptions against the modules' pin tables, the
// values and links it reads, and every fault reported with the file, the line and the cause.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "module_paths.h"
#include "description/pin_description.h"

using namespace pmhost;
using testing::HasSubstr;

namespace {

// A processor "P" whose pins are the given lines, the first on line 3.
std::string processorWith(std::initializer_list<const char*> pins)
{
    std::string s = "<module>\n  <plugin id=\"P\" kind=\"processor\" name=\"P\">\n";
    for (const char* p : pins)
        s += std::string("    ") + p + "\n";
    // Each pin string is placed as given, so a string holding its own newlines shifts every later
    // line, as the "attribute on a later line" case uses.
    return s + "  </plugin>\n</module>\n";
}

// A processor "P" (gate in bool, lamp out bool, count in int) and a panel "P" whose one pin
// is the given line, on line 8.
std::string panelWith(const char* pin, const char* panelId = "P")
{
    return std::string("<module>\n"
                       "  <plugin id=\"P\" kind=\"processor\" name=\"P\">\n"
                       "    <pin index=\"0\" name=\"gate\" direction=\"in\" type=\"bool\"/>\n"
                       "    <pin index=\"1\" name=\"lamp\" direction=\"out\" type=\"bool\"/>\n"
                       "    <pin index=\"2\" name=\"count\" direction=\"in\" type=\"int\"/>\n"
                       "  </plugin>\n"
                       "  <plugin id=\"") +
           panelId + "\" kind=\"panel\" name=\"P\">\n    " + pin + "\n  </plugin>\n</module>\n";
}

// One expected pin; its index is not stored because expectPins takes it from the row's position.
struct PinRow {
    const char* name;
    PinDirection direction;
    PinType type;
};

// Short names so the long expected pin tables below fit in a few lines.
constexpr auto In = PinDirection::In;
constexpr auto Out = PinDirection::Out;

// Compares the parsed pins with the rows in order and requires each pin's index to equal its
// position, so pins must come out numbered 0, 1, 2 and so on.
void expectPins(const PluginDescription& plugin, const std::vector<PinRow>& rows)
{
    // The size is asserted first so the loop never indexes past either list; a failed ASSERT
    // leaves only this helper, and the test goes on.
    ASSERT_EQ(plugin.pins.size(), rows.size()) << plugin.identifier;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PinDescription& pin = plugin.pins[i];
        EXPECT_EQ(pin.index, static_cast<int32_t>(i));
        EXPECT_EQ(pin.name, rows[i].name) << "pin " << i;
        EXPECT_EQ(pin.direction, rows[i].direction) << rows[i].name;
        EXPECT_EQ(pin.type, rows[i].type) << rows[i].name;
    }
}

// The shipped description is the file descriptionFileFor names beside the built module, not a copy
// under the tests.
std::filesystem::path shippedDescription(const char* module)
{
    return descriptionFileFor(pmtest::builtModule(module));
}

TEST(PinDescription, SieveletDescribesItsProcessor)
{
    const ModuleDescription d = parseDescriptionFile(shippedDescription("Sievelet"));
    ASSERT_EQ(d.plugins.size(), 1u);
    // find needs both the identifier and the kind, because a processor and a panel may share one
    // identifier.
    const PluginDescription* p = d.find("qz Sievelet", PluginKind::Processor);
    ASSERT_NE(p, nullptr);
    expectPins(*p, {{"midiIn", In, PinType::Midi},
                    {"audioIn", In, PinType::Audio},
                    {"audioOut1", Out, PinType::Audio},
                    {"audioOut2", Out, PinType::Audio},
                    {"audioOut3", Out, PinType::Audio},
                    {"audioOut4", Out, PinType::Audio}});
    // Every Sievelet pin is a MIDI or audio stream, and such pins hold no value, so each default
    // is monostate rather than a zero.
    for (const PinDescription& pin : p->pins) {
        EXPECT_TRUE(std::holds_alternative<std::monostate>(pin.defaultValue)) << pin.name;
        EXPECT_FALSE(pin.link) << pin.name;
    }
}

TEST(PinDescription, OrbelleDescribesProcessorAndLinkedPanel)
{
    const ModuleDescription d = parseDescriptionFile(shippedDescription("Orbelle"));
    ASSERT_EQ(d.plugins.size(), 2u);
    const PluginDescription* processor = d.find("Orbelle", PluginKind::Processor);
    const PluginDescription* panel = d.find("Orbelle", PluginKind::Panel);
    // Both lookups are asserted before either is dereferenced by expectPins.
    ASSERT_TRUE(processor && panel);
    expectPins(*processor, {{"mirrorOut", Out, PinType::Bool},
                            {"mirrorIn", In, PinType::Bool},
                            {"midiOut", Out, PinType::Midi},
                            {"noteGate", In, PinType::Bool},
                            {"midiChannel", In, PinType::Int},
                            {"noteNumber", In, PinType::Int}});
    // The channel and note number are limited to what a MIDI message can carry.
    const PinDescription& channel = processor->pins[4];
    // The limits are compared as PinValue holding int32_t, so the parser must store them in the
    // int alternative and not only as equal numbers.
    EXPECT_EQ(channel.minimum, PinValue(int32_t{1}));
    EXPECT_EQ(channel.maximum, PinValue(int32_t{16}));
    EXPECT_EQ(processor->pins[5].minimum, PinValue(int32_t{0}));
    EXPECT_EQ(processor->pins[5].maximum, PinValue(int32_t{127}));

    // Panel pins the panel writes are outputs; every other pin only takes values.
    const auto F = PinType::Float, T = PinType::Text, B = PinType::Bool;
    expectPins(*panel, {{"dragValue", Out, F},      {"fineValue", Out, F},   {"secondColor", In, T},
                        {"haloColor", In, T},       {"circleColor", In, T},  {"circleScale", In, F},
                        {"pressed", Out, B},        {"hover", Out, B},       {"text", In, T},
                        {"alternateText", In, T},   {"useAlternateText", In, B},
                        {"textColor", In, T},       {"fontFamily", In, T},   {"labelSize", In, F},
                        {"hoverEnable", In, B},     {"lit", In, B},          {"active", Out, B},
                        {"pressY", Out, F},         {"dragBase", Out, F},    {"dragMinimum", In, F},
                        {"dragMaximum", In, F}});

    // One expected link, named by panel pin and processor pin, so the table reads independently of
    // pin indices.
    struct Link {
        const char* panelPin;
        LinkSender sender;
        const char* processorPin;
    };
    const std::vector<Link> links = {{"pressed", LinkSender::Panel, "noteGate"},
                                     {"lit", LinkSender::Processor, "mirrorOut"},
                                     {"active", LinkSender::Panel, "mirrorIn"}};
    // Counting every linked panel pin shows that only the three listed pins carry a link, not
    // merely that those three do.
    std::size_t linked = 0;
    for (const PinDescription& pin : panel->pins)
        linked += pin.link ? 1 : 0;
    EXPECT_EQ(linked, links.size());
    for (const Link& l : links) {
        const PinDescription* pin = panel->findPin(l.panelPin);
        ASSERT_TRUE(pin && pin->link) << l.panelPin;
        EXPECT_EQ(pin->link->sender, l.sender) << l.panelPin;
        // link->processorPin is an index into the processor's pin list; mapping it back to a name
        // checks that the link was resolved to the right pin.
        EXPECT_EQ(processor->pins[static_cast<std::size_t>(pin->link->processorPin)].name, l.processorPin);
    }
}

TEST(PinDescription, QuadrelDescribesItsPanel)
{
    const ModuleDescription d = parseDescriptionFile(shippedDescription("Quadrel"));
    ASSERT_EQ(d.plugins.size(), 1u);
    const PluginDescription* p = d.find("My Quadrel", PluginKind::Panel);
    ASSERT_NE(p, nullptr);
    const auto F = PinType::Float, T = PinType::Text, B = PinType::Bool;
    expectPins(*p, {{"cornerRadius", In, F}, {"roundTopLeft", In, B},     {"roundTopRight", In, B},
                    {"roundBottomLeft", In, B}, {"roundBottomRight", In, B}, {"topColor", In, T},
                    {"bottomColor", In, T},  {"pressed", Out, B},         {"text", In, T},
                    {"textColor", In, T},    {"fontFamily", In, T},       {"labelSize", In, F}});
    // Gradient colours show only with all eight digits (alpha first).
    for (const char* name : {"topColor", "bottomColor"}) {
        // std::get requires the default to be held as text; the eight-character length then checks
        // the colour's digit count.
        const auto& colour = std::get<std::u16string>(p->findPin(name)->defaultValue);
        EXPECT_EQ(colour.size(), 8u) << name;
    }
}

TEST(PinDescription, ValuesAndTheirRawForms)
{
    // The trailing name "values.xml" is only used in error messages; this text parses, so it does
    // not appear.
    const ModuleDescription d = parseDescription(processorWith({
        R"(<pin index="0" name="b" direction="in" type="bool" default="true"/>)",
        R"(<pin index="1" name="i" direction="in" type="int" default="-2" min="-5" max="5"/>)",
        R"(<pin index="2" name="f" direction="in" type="float" default="0.5"/>)",
        R"(<pin index="3" name="t" direction="in" type="text" default="&#xE9;&lt;"/>)",
        R"(<pin index="4" name="quiet" direction="out" type="int"/>)",
        R"(<pin index="5" name="m" direction="in" type="midi"/>)",
        R"(<pin index="6" name="mode" direction="in" type="int" default="1" min="1" max="3" choices=" low, mid ,high" unit="x"/>)",
    }), "values.xml");
    // at(0) throws instead of reading past the end if the module held no plug-in.
    const auto& pins = d.plugins.at(0).pins;
    ASSERT_EQ(pins.size(), 7u);
    // The choices string " low, mid ,high" is split at commas and each part trimmed; min 1 and max
    // 3 give three values, matching the three choices.
    EXPECT_EQ(pins[6].choices, (std::vector<std::string>{"low", "mid", "high"}));
    EXPECT_EQ(pins[6].unit, "x");
    EXPECT_TRUE(pins[1].choices.empty());
    EXPECT_EQ(pins[1].unit, "");
    using Bytes = std::vector<uint8_t>;
    // A raw value is the bytes of the stored value: one byte for a bool.
    EXPECT_EQ(rawPinValue(pins[0].defaultValue), Bytes({1}));
    // An int is four bytes, least significant first: -2 in two's complement gives FE FF FF FF.
    EXPECT_EQ(rawPinValue(pins[1].defaultValue), Bytes({0xFE, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(rawPinValue(pins[2].defaultValue), Bytes({0x00, 0x00, 0x00, 0x3F}));
    // Text is stored as UTF-16 code units, low byte first; the two entities &#xE9; and &lt; become
    // the two units E9 00 and 3C 00.
    EXPECT_EQ(rawPinValue(pins[3].defaultValue), Bytes({0xE9, 0x00, 0x3C, 0x00}));
    // No default given: zero of the pin's type; streams have none.
    EXPECT_EQ(pins[4].defaultValue, PinValue(int32_t{0}));
    EXPECT_EQ(rawPinValue(pins[4].defaultValue), Bytes({0, 0, 0, 0}));
    // A MIDI pin has no value at all, so its raw form is empty rather than zero bytes.
    EXPECT_TRUE(rawPinValue(pins[5].defaultValue).empty());
    EXPECT_EQ(formatPinValue(pins[2].defaultValue), "0.5");
    EXPECT_EQ(formatPinValue(pins[1].minimum), "-5");
    EXPECT_EQ(pins[1].line, 4);
}

TEST(PinDescription, LinksByNameOrIndexInEitherDirection)
{
    // receivesFrom="1" names the processor pin by index: pin 1 is "lamp", an output, which a panel
    // input may receive from.
    const ModuleDescription byIndex =
        parseDescription(panelWith(R"(<pin index="0" name="l" direction="in" type="bool" receivesFrom="1"/>)"), "x.xml");
    const PinDescription& received = byIndex.plugins.at(1).pins.at(0);
    ASSERT_TRUE(received.link);
    EXPECT_EQ(received.link->sender, LinkSender::Processor);
    EXPECT_EQ(received.link->processorPin, 1);

    // sendsTo="count" names the processor pin by name and is stored as its index, 2; the panel pin
    // is an output and count is an int input, so direction and type agree.
    const ModuleDescription byName =
        parseDescription(panelWith(R"(<pin index="0" name="n" direction="out" type="int" sendsTo="count"/>)"), "x.xml");
    const PinDescription& sent = byName.plugins.at(1).pins.at(0);
    ASSERT_TRUE(sent.link);
    EXPECT_EQ(sent.link->sender, LinkSender::Panel);
    EXPECT_EQ(sent.link->processorPin, 2);
}

TEST(PinDescription, ByteOrderMarkAndCommentsAreAccepted)
{
    const std::string text = "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- c -->\n" +
                             processorWith({R"(<pin index="0" name="a" direction="in" type="bool"/>)"});
    const ModuleDescription d = parseDescription(text, "bom.xml");
    EXPECT_EQ(d.plugins.at(0).pins.at(0).line, 5);
}

// One malformed text, the line the error must name, and a fragment its cause must contain.
struct BadCase {
    const char* label;
    std::string text;
    int line;
    const char* cause;
};

TEST(PinDescription, FaultsAreReportedWithFileLineAndCause)
{
    const std::vector<BadCase> cases = {
        {"unclosed pin", processorWith({R"(<pin index="0" name="a" direction="in" type="bool">)"}), 4,
         "malformed XML: start-end tags mismatch"},
        {"bad attribute syntax", processorWith({R"(<pin index="0" name=a/>)"}), 3, "malformed XML"},
        {"empty file", "", 1, "malformed XML: no document element"},
        {"wrong root", "<?xml version=\"1.0\"?>\n<modules/>\n", 2, "the root element is <modules>, expected <module>"},
        {"second root", "<module>\n</module>\n<module/>\n", 3, "a second root element <module>"},
        {"no classes", "<module>\n</module>\n", 1, "<module> describes no plug-in class"},
        {"text in module", "<module>\n  stray\n</module>\n", 2, "unexpected text in <module>"},
        {"unknown element", processorWith({R"(<pins index="0"/>)"}), 3, "unknown element <pins> in <plugin>, expected <pin>"},
        {"unknown attribute", processorWith({R"(<pin index="0" name="a" direction="in" type="bool" sendTo="x"/>)"}), 3,
         "unknown attribute \"sendTo\" on <pin>"},
        {"attribute twice", processorWith({R"(<pin index="0" name="a" name="b" direction="in" type="bool"/>)"}), 3,
         "attribute \"name\" given twice on <pin>"},
        {"missing type", processorWith({R"(<pin index="0" name="a" direction="in"/>)"}), 3, "<pin> has no \"type\" attribute"},
        {"missing id", "<module>\n  <plugin kind=\"panel\" name=\"P\"/>\n</module>\n", 2, "<plugin> has no \"id\" attribute"},
        {"empty id", "<module>\n  <plugin id=\"\" kind=\"panel\" name=\"P\"/>\n</module>\n", 2,
         "attribute \"id\" of <plugin> is empty"},
        {"unknown kind", "<module>\n  <plugin id=\"P\" kind=\"effect\" name=\"P\"/>\n</module>\n", 2,
         "unknown kind \"effect\" (expected processor or panel)"},
        {"unknown direction", processorWith({R"(<pin index="0" name="a" direction="both" type="bool"/>)"}), 3,
         "unknown direction \"both\" (expected in or out)"},
        {"unknown data type", processorWith({R"(<pin index="0" name="a" direction="in" type="double"/>)"}), 3,
         "unknown data type \"double\" (expected text, midi, bool, audio, float or int)"},
        {"data type by code", processorWith({R"(<pin index="0" name="a" direction="in" type="4"/>)"}), 3,
         "unknown data type \"4\""},
        {"negative index", processorWith({R"(<pin index="-1" name="a" direction="in" type="bool"/>)"}), 3,
         "pin index \"-1\" is not a whole number from 0"},
        {"out of order", processorWith({R"(<pin index="0" name="a" direction="in" type="bool"/>)",
                                        R"(<pin index="2" name="b" direction="in" type="bool"/>)"}), 4,
         "pin index 2 is out of order: expected 1"},
        {"first pin not 0", processorWith({R"(<pin index="1" name="a" direction="in" type="bool"/>)"}), 3,
         "pin index 1 is out of order: expected 0"},
        {"duplicate index", processorWith({R"(<pin index="0" name="a" direction="in" type="bool"/>)",
                                           R"(<pin index="1" name="b" direction="in" type="bool"/>)",
                                           R"(<pin index="1" name="c" direction="in" type="bool"/>)"}), 5,
         "pin index 1 is given twice (first at line 4)"},
        {"duplicate name", processorWith({R"(<pin index="0" name="a" direction="in" type="bool"/>)",
                                          R"(<pin index="1" name="a" direction="out" type="bool"/>)"}), 4,
         "pin name \"a\" is used twice in this class (first at line 3)"},
        {"name starting with a digit", processorWith({R"(<pin index="0" name="2nd" direction="in" type="bool"/>)"}), 3,
         "pin name \"2nd\" starts with a digit"},
        {"bool default", processorWith({R"(<pin index="0" name="a" direction="in" type="bool" default="yes"/>)"}), 3,
         "default \"yes\" is not a bool value (true or false)"},
        {"int default with a fraction", processorWith({R"(<pin index="0" name="a" direction="in" type="int" default="1.5"/>)"}), 3,
         "default \"1.5\" is not an int value"},
        {"int default beyond 32 bits", processorWith({R"(<pin index="0" name="a" direction="in" type="int" default="4294967296"/>)"}), 3,
         "default \"4294967296\" is not an int value"},
        {"float default not finite", processorWith({R"(<pin index="0" name="a" direction="in" type="float" default="nan"/>)"}), 3,
         "default \"nan\" is not a float value (a finite number)"},
        {"default on a stream", processorWith({R"(<pin index="0" name="a" direction="in" type="midi" default="0"/>)"}), 3,
         "a midi pin takes no default"},
        {"limit on a bool", processorWith({R"(<pin index="0" name="a" direction="in" type="bool" max="1"/>)"}), 3,
         "max is for int and float pins, not bool"},
        {"min above max", processorWith({R"(<pin index="0" name="a" direction="in" type="int" default="3" min="5" max="1"/>)"}), 3,
         "min 5 is above max 1"},
        {"default below min", processorWith({R"(<pin index="0" name="a" direction="in" type="int" min="1"/>)"}), 3,
         "default 0 is below min 1"},
        {"default above max", processorWith({R"(<pin index="0" name="a" direction="in" type="float" default="2.5" max="1"/>)"}), 3,
         "default 2.5 is above max 1"},
        {"unit on a bool", processorWith({R"(<pin index="0" name="a" direction="in" type="bool" unit="ms"/>)"}), 3,
         "unit is for int and float pins, not bool"},
        {"empty unit", processorWith({R"(<pin index="0" name="a" direction="in" type="float" unit=" "/>)"}), 3,
         "attribute \"unit\" of <pin> is empty"},
        {"choices on a float", processorWith({R"(<pin index="0" name="a" direction="in" type="float" min="0" max="1" choices="x,y"/>)"}), 3,
         "choices are for int pins, not float"},
        {"choices without max", processorWith({R"(<pin index="0" name="a" direction="in" type="int" min="0" choices="x"/>)"}), 3,
         "choices need min and max"},
        {"too few choices", processorWith({R"(<pin index="0" name="a" direction="in" type="int" min="0" max="2" choices="x,y"/>)"}), 3,
         "2 choices for the 3 values from min 0 to max 2"},
        {"empty choice", processorWith({R"(<pin index="0" name="a" direction="in" type="int" min="0" max="2" choices="x,,y"/>)"}), 3,
         "choice 2 of \"x,,y\" is empty"},
        {"choice twice", processorWith({R"(<pin index="0" name="a" direction="in" type="int" min="0" max="1" choices="x, x"/>)"}), 3,
         "choice \"x\" is named twice"},
        {"class twice", "<module>\n  <plugin id=\"P\" kind=\"panel\" name=\"P\"/>\n  <plugin id=\"P\" kind=\"panel\" name=\"Q\"/>\n</module>\n", 3,
         "class \"P\" of kind panel is described twice (first at line 2)"},
        {"audio on a panel", panelWith(R"(<pin index="0" name="a" direction="in" type="audio"/>)"), 8,
         "a panel pin cannot carry audio"},
        {"link on a processor pin", processorWith({R"(<pin index="0" name="a" direction="in" type="bool" sendsTo="a"/>)"}), 3,
         "only panel pins are linked: sendsTo on a processor pin"},
        {"link both ways", panelWith(R"(<pin index="0" name="a" direction="in" type="bool" sendsTo="gate" receivesFrom="lamp"/>)"), 8,
         "either sends to its processor pin or receives from it, not both"},
        {"link to a missing name", panelWith(R"(<pin index="0" name="a" direction="out" type="bool" sendsTo="gait"/>)"), 8,
         "pin \"a\" is linked to processor pin \"gait\", which does not exist"},
        {"link to a missing index", panelWith(R"(<pin index="0" name="a" direction="out" type="bool" sendsTo="3"/>)"), 8,
         "pin \"a\" is linked to processor pin 3, which does not exist (the processor has 3 pins)"},
        {"link without a processor", panelWith(R"(<pin index="0" name="a" direction="out" type="bool" sendsTo="gate"/>)", "Q"), 8,
         "is linked to the processor \"Q\", which this file does not describe"},
        {"sending pin that is an input", panelWith(R"(<pin index="0" name="a" direction="in" type="bool" sendsTo="gate"/>)"), 8,
         "pin \"a\" sends to processor pin \"gate\", so its direction must be out"},
        {"sending to a processor output", panelWith(R"(<pin index="0" name="a" direction="out" type="bool" sendsTo="lamp"/>)"), 8,
         "pin \"a\" sends to processor pin \"lamp\", whose direction is out"},
        {"receiving from a processor input", panelWith(R"(<pin index="0" name="a" direction="in" type="bool" receivesFrom="0"/>)"), 8,
         "pin \"a\" receives from processor pin \"gate\", whose direction is in"},
        {"link between types", panelWith(R"(<pin index="0" name="a" direction="out" type="float" sendsTo="count"/>)"), 8,
         "whose data type is int, not float"},
        {"attribute on a later line", processorWith({"<pin index=\"0\" name=\"a\"\n         direction=\"in\"\n         type=\"bolean\"/>"}), 5,
         "unknown data type \"bolean\""},
    };
    // Each case must throw DescriptionError; a case that parses is reported as a failure and the
    // loop goes on to the next.
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            parseDescription(c.text, "case.xml");
            ADD_FAILURE() << "parsed without error";
        } catch (const DescriptionError& e) {
            // The line is compared exactly, while the cause only has to contain the expected
            // fragment, so the wording around it may change.
            EXPECT_EQ(e.line(), c.line) << e.what();
            EXPECT_THAT(e.cause(), HasSubstr(c.cause));
            // what() must be exactly the given file name, the line and the cause joined by colons,
            // with no other text.
            EXPECT_EQ(std::string(e.what()), "case.xml:" + std::to_string(c.line) + ": " + e.cause());
        }
    }
}

TEST(PinDescription, FilesOnDiskAreNamedInReports)
{
    // The folder name includes a hash of the working directory so runs from different build
    // folders do not share or delete each other's files.
    const auto build = std::hash<std::string>{}(std::filesystem::current_path().string());
    const auto dir = std::filesystem::temp_directory_path() / ("pm_describe_parse_" + std::to_string(build));
    std::filesystem::create_directories(dir);
    const auto bad = dir / "Bad.xml";
    std::ofstream(bad) << processorWith({R"(<pin index="0" name="a" direction="in" type="floaty"/>)"});
    try {
        parseDescriptionFile(bad);
        ADD_FAILURE() << "parsed without error";
    } catch (const DescriptionError& e) {
        // For a file read from disk the report starts with the path as given, not the bare name
        // passed to parseDescription.
        EXPECT_EQ(std::string(e.what()), bad.string() + ":3: " + e.cause());
    }
    try {
        parseDescriptionFile(dir / "Missing.xml");
        ADD_FAILURE() << "read a missing file";
    } catch (const DescriptionError& e) {
        EXPECT_EQ(e.line(), 0);
        EXPECT_EQ(std::string(e.what()), (dir / "Missing.xml").string() + ": cannot be read: no such file");
    }
    // The folder is removed only at the end, after both cases have read from it.
    std::filesystem::remove_all(dir);
    // The description path keeps the module's folder and stem and changes the extension to .xml,
    // as this example shows.
    EXPECT_EQ(descriptionFileFor("modules/Orbelle.pmx"), std::filesystem::path("modules/Orbelle.xml"));
}

} // namespace
