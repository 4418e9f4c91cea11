/*
 * Shared helpers for the validator's tests: loading a module as a logged step, checking whether a
 * class is a first-generation panel, building report labels from a subject's description, making a
 * per-test random generator from the run seed, and producing typed raw sample values with readable
 * text for them. sampleValues draws from the generator that randomFor returns, and classLabel and
 * pinLabel both format places through descriptionLine.
 */
#include "validate/test_support.h"

#include <cstring>
#include <functional>

#include "abi/gui.h"
#include "core/text.h"
#include "gui/gui_host.h"

namespace pmhost::validate {

std::unique_ptr<ModuleLibrary> loadModule(const Subject& subject, TestContext& context)
{
    // The step is recorded before the load, so a crash inside the load leaves this as the last
    // step, which validateModules recognises by its "load " prefix.
    context.step("load " + subject.module.filename().string());
    return ModuleLibrary::load(subject.module);
}

bool isCheckingBuild(const ModuleLibrary& library)
{
    const std::string text = narrow(library.kitInfo().text);
    const std::string debug = " (Debug)";
    // The length check comes first, so a text shorter than the suffix is false without a compare:
    // "Kit (Debug)" is true, "Kit (Debug) x" is false.
    return text.size() >= debug.size() && text.compare(text.size() - debug.size(), debug.size(), debug) == 0;
}

bool isFirstGenerationPanel(const ModuleLibrary& library, const Subject& subject)
{
    if (!subject.plugin || subject.plugin->kind != PluginKind::Panel)
        return false;
    GuiHost host; // outlives the panel, whose last release gives its references back
    CreateResult r = library.create(widen(subject.plugin->identifier), 2);
    if (r.code != abi::kOk || !r.object)
        return false;
    const auto second = r.object.query<abi::IMpUserInterface2>(abi::kIMpUserInterface2);
    if (second) {
        // Started before its last release, as a host always starts a panel: the earlier GUI
        // framework revision stops a checking build otherwise.
        second->setHost(host.object());
        second->initialize();
        return false;
    }
    // True only when the object answers IMpUserInterface and not IMpUserInterface2, which already
    // returned false above.
    return static_cast<bool>(r.object.query<abi::IMpUserInterface>(abi::kIMpUserInterface));
}

std::string descriptionLine(const Subject& subject, int line)
{
    const std::string file = subject.description ? subject.description->file.filename().string() : "?";
    return file + ":" + std::to_string(line);
}

std::string classLabel(const Subject& subject)
{
    if (!subject.plugin)
        return subject.module.filename().string();
    return std::string(pluginKindName(subject.plugin->kind)) + " \"" + subject.plugin->identifier + "\" (" +
           descriptionLine(subject, subject.plugin->line) + ")";
}

const PinDescription* describedPin(const Subject& subject, int32_t index)
{
    // A subject with no plugin, a negative index or one past the end all give null; the size is
    // compared as int32_t.
    if (!subject.plugin || index < 0 || index >= static_cast<int32_t>(subject.plugin->pins.size()))
        return nullptr;
    return &subject.plugin->pins[static_cast<size_t>(index)];
}

std::string pinLabel(const Subject& subject, int32_t index)
{
    const PinDescription* pin = describedPin(subject, index);
    if (!pin)
        return "pin " + std::to_string(index) + " (not described)";
    return "pin " + std::to_string(index) + " \"" + pin->name + "\" (" + descriptionLine(subject, pin->line) + ")";
}

abi::Guid nearMiss(abi::Guid iid)
{
    // Flips the lowest bit of the last byte, so 0x4A becomes 0x4B; the result differs from the
    // known identifier in exactly one bit.
    iid.bytes[15] ^= 0x01;
    return iid;
}

std::mt19937_64 randomFor(const Subject& subject, const TestContext& context, const char* testName)
{
    std::string key = testName;
    if (subject.plugin)
        key += "/" + subject.plugin->identifier + "/" + pluginKindName(subject.plugin->kind);
    // A fixed mix (not std::hash, which may differ between builds) keeps runs repeatable.
    uint64_t h = 1469598103934665603ull;
    // Each key byte is xored into the hash, which is then multiplied by the fixed prime; the
    // result is xored with the seed, so a different seed, test or class gives a different stream.
    for (unsigned char c : key)
        h = (h ^ c) * 1099511628211ull;
    return std::mt19937_64(context.seed() ^ h);
}

int32_t rawSizeOf(PinType type)
{
    switch (type) {
    case PinType::Bool: return 1;
    case PinType::Int:
    case PinType::Float: return 4;
    default: return 0;
    }
}

namespace {

template <typename T>
T limit(const PinValue& value, T fallback)
{
    // A limit that holds another alternative, or none, falls back: an int pin whose minimum holds
    // no int32_t starts at -1000.
    if (const T* v = std::get_if<T>(&value))
        return *v;
    return fallback;
}

} // namespace

std::vector<std::vector<uint8_t>> sampleValues(const PinDescription& pin, std::mt19937_64& random)
{
    std::vector<PinValue> values;
    switch (pin.type) {
    case PinType::Bool:
        values = {pin.defaultValue, true, false};
        break;
    case PinType::Int: {
        const int32_t lo = limit<int32_t>(pin.minimum, -1000);
        const int32_t hi = limit<int32_t>(pin.maximum, 1000);
        // max(lo, hi) keeps the range valid when the described maximum lies below the minimum:
        // minimum 10 and maximum 5 give pick(10, 10).
        std::uniform_int_distribution<int32_t> pick(lo, std::max(lo, hi));
        values = {pin.defaultValue, lo, hi, pick(random), pick(random)};
        break;
    }
    case PinType::Float: {
        const float lo = limit<float>(pin.minimum, -1000.0f);
        const float hi = limit<float>(pin.maximum, 1000.0f);
        std::uniform_real_distribution<float> pick(lo, std::max(lo, hi));
        // Float pins get six values, int and text five, bool three; other types get none, so the
        // result is empty.
        values = {pin.defaultValue, lo, hi, 0.0f, pick(random), pick(random)};
        break;
    }
    case PinType::Text:
        values = {pin.defaultValue, std::u16string(), std::u16string(u"Ab 1 \u00e9\u20ac"), std::u16string(u"FF0080"),
                  std::u16string(300, u'x')};
        break;
    default:
        break;
    }
    std::vector<std::vector<uint8_t>> raw;
    for (const PinValue& v : values) {
        std::vector<uint8_t> bytes = rawPinValue(v);
        // A value that yields no bytes becomes zeros of the type's size (1 for bool, 4 for int and
        // float); an empty text stays empty, since that is a valid text.
        if (bytes.empty() && pin.type != PinType::Text)
            bytes.assign(static_cast<size_t>(rawSizeOf(pin.type)), 0);
        raw.push_back(std::move(bytes));
    }
    return raw;
}

std::string valueText(const PinDescription& pin, const std::vector<uint8_t>& bytes)
{
    std::string sizeNote = " (" + std::to_string(bytes.size()) + " bytes)";
    if (pin.type == PinType::Bool && bytes.size() == 1)
        return std::string("bool ") + (bytes[0] ? "true" : "false");
    if (pin.type == PinType::Int && bytes.size() == 4) {
        int32_t v;
        // memcpy reads the four bytes without assuming the vector's data is aligned for int32_t.
        std::memcpy(&v, bytes.data(), 4);
        return "int " + std::to_string(v);
    }
    if (pin.type == PinType::Float && bytes.size() == 4) {
        float v;
        std::memcpy(&v, bytes.data(), 4);
        return "float " + formatPinValue(v);
    }
    // Text is counted in two-byte code units: 600 bytes read as 300 code units; an odd size falls
    // through to the line below.
    if (pin.type == PinType::Text && bytes.size() % 2 == 0)
        return "text of " + std::to_string(bytes.size() / 2) + " code units";
    // Any size that does not fit the type ends here: an int of 3 bytes shows the type's name, then
    // " value (3 bytes)".
    return std::string(pinTypeName(pin.type)) + " value" + sizeNote;
}

} // namespace pmhost::validate
