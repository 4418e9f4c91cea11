/*
 * Runs the `info` subcommand over a list of module files, one file at a time. For each file,
 * reportModule loads the module, prints its kit version and text, and checks that the export table
 * is exactly MP_GetFactory. When a description file lies beside the module, it also parses it,
 * runs the class checks and prints every class with a table of its pins. A load or export failure
 * leaves reportModule as an exception, while a disagreement with the description makes it return
 * false. runInfo counts both kinds per file, so one bad module never stops the rest, and
 * InfoCommand::run turns that count into exit status 0 or 1.
 */
#include "commands/info_command.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <iomanip>

#include "core/export_table.h"
#include "core/host_error.h"
#include "core/module_library.h"
#include "core/text.h"
#include "description/pin_description.h"

namespace pmhost {

namespace {

// Builds the free text after a pin's type column from up to three parts: the default, the range
// and the link. Each part appears only when the pin has it, and the parts are joined by ", ", so a
// pin with a default and both bounds gives "default <d>, <min> to <max>".
std::string describePin(const PinDescription& pin, const PluginDescription& processor)
{
    std::string s;
    if (!std::holds_alternative<std::monostate>(pin.defaultValue))
        s += "default " + formatPinValue(pin.defaultValue);
    // Puts a separator only when `s` already holds a part, so whichever part comes first has no
    // leading comma.
    auto add = [&](const std::string& part) { s += (s.empty() ? "" : ", ") + part; };
    const bool hasMin = !std::holds_alternative<std::monostate>(pin.minimum);
    const bool hasMax = !std::holds_alternative<std::monostate>(pin.maximum);
    // A single bound is worded as "from" or "up to", so a half-open range never prints an empty
    // side.
    if (hasMin && hasMax)
        add(formatPinValue(pin.minimum) + " to " + formatPinValue(pin.maximum));
    else if (hasMin)
        add("from " + formatPinValue(pin.minimum));
    else if (hasMax)
        add("up to " + formatPinValue(pin.maximum));
    // A Panel sender is worded "sends to" and every other sender "receives from", and the link's
    // processorPin is used as an index into the processor's pins to print that pin's name.
    if (pin.link) {
        const auto target = static_cast<std::size_t>(pin.link->processorPin);
        add(std::string(pin.link->sender == LinkSender::Panel ? "sends to" : "receives from") +
            " processor pin " + std::to_string(target) + " " + processor.pins[target].name);
    }
    return s;
}

// Prints one header line for a class, with its create result, then one aligned row per pin: index,
// name, direction, type and the describePin text.
void listClass(const ClassReport& report, const ModuleDescription& description, std::ostream& out)
{
    const PluginDescription& plugin = *report.plugin;
    out << "  class \"" << printable(plugin.identifier) << "\", " << pluginKindName(plugin.kind) << " (kind "
        << static_cast<int32_t>(plugin.kind) << "), shown as \"" << printable(plugin.displayName) << "\": creates: ";
    if (report.created)
        out << "yes\n";
    else
        out << "no (result " << report.createResult << ")\n";

    // The name column is as wide as the longest pin name, so every row's direction and type start
    // in the same place.
    std::size_t nameWidth = 0;
    for (const PinDescription& pin : plugin.pins)
        nameWidth = std::max(nameWidth, pin.name.size());
    // Uses a two-character index column once the class has more than 10 pins. setw only pads, so
    // an index wider than the column still prints in full.
    const int indexWidth = plugin.pins.size() > 10 ? 2 : 1;
    // Links point into the processor of the same identifier, which the parser made sure exists.
    const PluginDescription* processor = description.find(plugin.identifier, PluginKind::Processor);
    for (const PinDescription& pin : plugin.pins) {
        // find may return null; the class's own description then stands in as the target of its
        // links.
        const std::string rest = describePin(pin, processor ? *processor : plugin);
        // Name, direction and type are left-aligned, and alignment goes back to right before the
        // rest. The type column is padded to 5 only when text follows it, so a row with nothing
        // after the type has no trailing spaces.
        out << "    " << std::setw(indexWidth) << pin.index << "  " << std::left
            << std::setw(static_cast<int>(nameWidth)) << printable(pin.name) << "  " << std::setw(3)
            << pinDirectionName(pin.direction) << "  " << std::setw(rest.empty() ? 0 : 5)
            << pinTypeName(pin.type) << std::right << (rest.empty() ? "" : "  " + printable(rest)) << "\n";
    }
}

// Returns false when the module disagrees with its description (already reported to `err`).
bool reportModule(const std::filesystem::path& file, const std::vector<ClassCheck>& checks,
                  std::ostream& out, std::ostream& err)
{
    auto lib = ModuleLibrary::load(file);
    const std::vector<std::string> exports = readExports(file);
    const KitInfo kit = lib->kitInfo();

    out << printable(file.string()) << "\n";
    out << "  kit: version " << kit.version << ", \"" << printable(narrow(kit.text)) << "\"\n";
    out << "  exports:";
    for (const auto& name : exports)
        out << " " << printable(name);
    // The check is exact: a module that exports nothing, or MP_GetFactory together with anything
    // else, fails.
    const bool exportsOk = exports.size() == 1 && exports.front() == "MP_GetFactory";
    out << (exportsOk ? " (ok)" : " (expected MP_GetFactory alone)") << "\n";
    // Thrown only after the export line is printed, so `out` shows what was found before `err`
    // reports the failure.
    if (!exportsOk)
        throw HostError(file.string() + ": exports something other than MP_GetFactory alone");

    const std::filesystem::path descriptionFile = descriptionFileFor(file);
    std::error_code ec;
    // A module without a description counts as fine. An error while checking for the file is kept
    // in `ec` and treated as no file.
    if (!std::filesystem::exists(descriptionFile, ec))
        return true;
    out << "  description: " << printable(descriptionFile.string()) << "\n";
    const ModuleDescription description = parseDescriptionFile(descriptionFile);

    bool agrees = true;
    // Every disagreement of every class is printed, with the description file and line, before the
    // result is returned. A single bad class therefore does not hide the others.
    for (const ClassReport& report : checkModule(*lib, description, checks)) {
        listClass(report, description, out);
        for (const Disagreement& d : report.disagreements) {
            err << "pmhost: " << printable(DescriptionError(descriptionFile, d.line, d.cause).what()) << "\n";
            agrees = false;
        }
    }
    return agrees;
}

} // namespace

int runInfo(const std::vector<std::filesystem::path>& files, std::ostream& out, std::ostream& err,
            const std::vector<ClassCheck>& checks)
{
    int failures = 0;
    for (const auto& file : files) {
        try {
            // A file fails either by returning false or by throwing; both add exactly one to the
            // count.
            if (!reportModule(file, checks, out, err))
                ++failures;
        } catch (const std::exception& e) {
            err << "pmhost: " << printable(e.what()) << "\n";
            ++failures;
        }
    }
    return failures;
}

InfoCommand::InfoCommand(CLI::App& app)
{
    // Creating each class once is what checkModule's reports stand for, so running this command
    // calls into every module it is given.
    command_ = app.add_subcommand("info", "Print each module's kit version and text, check "
                                          "that it exports MP_GetFactory alone, and list the "
                                          "classes and pins of its description (the .xml "
                                          "beside it), creating each class once");
    command_->add_option("modules", files_, "Module files (.pmx)")->required();
}

int InfoCommand::run(std::ostream& out, std::ostream& err)
{
    std::vector<std::filesystem::path> files;
    for (const std::string& f : files_)
        files.push_back(pathFromUtf8(f));
    // Uses the standard class checks, the default argument of runInfo. Any nonzero failure count
    // becomes exit status 1.
    return runInfo(files, out, err) == 0 ? 0 : 1;
}

} // namespace pmhost
