#pragma once
// Pin descriptions: the XML file the host keeps beside each module (same folder, same base
// name, ".xml"). It names every plug-in class the module registers, with its pins in index
// order, their data types and default values, and which panel pins the host links to pins of
// the processor of the same identifier. The format is described in docs/pin-description.md.
//
// Parsing is plain data work: any thread, no module involved. The types below are values; a
// ModuleDescription owns everything it holds.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/host_error.h"

namespace pmhost {

// Kind codes the factory takes.
enum class PluginKind : int32_t { Processor = 0, Panel = 2 };

// Direction codes the pins report. For a panel pin, Out means the panel writes the value and
// sends it to the host; every panel pin also receives values from the host.
enum class PinDirection : int32_t { In = 0, Out = 1 };

// Data type codes the pins report.
enum class PinType : int32_t { Text = 1, Midi = 2, Bool = 4, Audio = 5, Float = 6, Int = 8 };

// A pin value in the form its type holds it: bool, int (signed 32-bit), float, or text
// (UTF-16). Empty (monostate) for pins that carry streams (midi, audio).
using PinValue = std::variant<std::monostate, bool, int32_t, float, std::u16string>;

// Which side of a link sends its value to the other.
enum class LinkSender { Panel, Processor };

// A panel pin's link to a pin of the processor registered under the panel's identifier.
struct PinLink {
    LinkSender sender = LinkSender::Panel;
    int32_t processorPin = 0;  // index of the processor's pin
};

struct PinDescription {
    int32_t index = 0;
    std::string name;
    PinDirection direction = PinDirection::In;
    PinType type = PinType::Bool;
    // The value the host gives the pin before anything else: the file's, or zero, false or
    // empty text when the file gives none. Empty for midi and audio pins.
    PinValue defaultValue;
    // Limits of an int or float pin, of the pin's own type; empty when not given.
    PinValue minimum;
    PinValue maximum;
    // How a host shows the value (int and float pins): the unit it is in ("ms", "Hz"; empty
    // when not given), and for an int pin, names of the values from minimum to maximum in order
    // (empty when not given).
    std::string unit;
    std::vector<std::string> choices;
    std::optional<PinLink> link;  // panel pins only
    int line = 0;                 // line of the <pin> element, for reports
};

struct PluginDescription {
    std::string identifier;   // as registered with the factory, UTF-8 (widen() for the factory)
    PluginKind kind = PluginKind::Processor;
    std::string displayName;  // what a host shows the user
    std::vector<PinDescription> pins;  // pins[i].index == i
    int line = 0;             // line of the <plugin> element

    // Null when no pin has that name.
    const PinDescription* findPin(std::string_view name) const;
};

struct ModuleDescription {
    std::filesystem::path file;
    std::vector<PluginDescription> plugins;  // in file order

    // Null when the file does not describe that class.
    const PluginDescription* find(std::string_view identifier, PluginKind kind) const;
};

// A description that cannot be used: what() reads "file:line: cause" ("file: cause" when the
// fault has no line, such as a file that cannot be read).
class DescriptionError : public HostError {
public:
    DescriptionError(std::filesystem::path file, int line, std::string cause);
    const std::filesystem::path& file() const { return file_; }
    int line() const { return line_; }
    const std::string& cause() const { return cause_; }

private:
    std::filesystem::path file_;
    int line_;
    std::string cause_;
};

// Reads and checks a description file. Throws DescriptionError for every fault: unreadable
// file, malformed XML, unknown element, attribute, kind, direction or data type, a missing
// attribute, a value its pin's type cannot hold, pins out of order or with a repeated index
// or name, a class described twice, and a link to a pin that does not exist or that cannot
// be linked (wrong side, direction or type).
ModuleDescription parseDescriptionFile(const std::filesystem::path& file);

// The same for text already in memory (UTF-8); `file` names it in error reports.
ModuleDescription parseDescription(std::string_view text, const std::filesystem::path& file);

// Where the host looks for a module's description: beside it, with the extension ".xml".
std::filesystem::path descriptionFileFor(const std::filesystem::path& moduleFile);

// The value's raw form as pins exchange it: bool 1 byte (0 or 1), int and float 4 bytes
// little-endian, text its UTF-16 code units (2 bytes each, little-endian) without terminator,
// nothing for an empty value.
std::vector<uint8_t> rawPinValue(const PinValue& value);

// The other way: raw bytes read as a value of `type`. Empty (monostate) when the bytes do not
// have the type's form (a bool of other than 1 byte, say) or the type carries a stream.
PinValue pinValueFromRaw(PinType type, const uint8_t* data, size_t size);

// Names as the file writes them: "processor", "panel"; "in", "out"; "text", "midi", "bool",
// "audio", "float", "int".
const char* pluginKindName(PluginKind kind);
const char* pinDirectionName(PinDirection direction);
const char* pinTypeName(PinType type);

// A value as the file would write it (text in double quotes); empty for an empty value.
std::string formatPinValue(const PinValue& value);

} // namespace pmhost
