// Fuzz target: both shipped panels under any sequence of pin values (valid for each pin's
// described type, numbers of any bits, text of any code points), layouts and pointer events,
// then a render through the recording context, which must end with every drawing object the
// panel created released.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/module_library.h"
#include "description/pin_description.h"
#include "drawing/call_logging_context.h"
#include "fuzz_input.h"
#include "gui/gui_host.h"
#include "gui/gui_panel.h"

using namespace pmhost;

namespace {

struct Subject {
    std::unique_ptr<ModuleLibrary> library;
    std::u16string identifier;
    PluginDescription plugin;
    std::vector<std::vector<uint8_t>> defaults; // each pin's described default, as delivered
};

std::vector<Subject> loadSubjects()
{
    std::vector<Subject> subjects;
    for (const auto& [file, identifier] : {std::pair{PM_ORBELLE_MODULE, u"Orbelle"}, {PM_QUADREL_MODULE, u"My Quadrel"}}) {
        Subject s{ModuleLibrary::load(file), identifier, {}, {}};
        const ModuleDescription d = parseDescriptionFile(descriptionFileFor(file));
        s.plugin = d.plugins.back().kind == PluginKind::Panel ? d.plugins.back() : d.plugins.front();
        for (const PinDescription& pin : s.plugin.pins)
            s.defaults.push_back(rawPinValue(pin.defaultValue));
        subjects.push_back(std::move(s));
    }
    return subjects;
}

// Text of code points anywhere in Unicode (no lone surrogates: a host passes well-formed text).
std::u16string text(pmfuzz::FuzzInput& in)
{
    std::u16string t;
    const uint32_t count = in.below(10);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t c = in.value<uint32_t>() % 0x110000;
        if (in.byte() & 1)
            c &= 0x7F; // mostly the hexadecimal digits and letters colour pins read
        if (c >= 0xD800 && c < 0xE000)
            c = '#';
        if (c >= 0x10000) {
            t += char16_t(0xD800 + ((c - 0x10000) >> 10));
            t += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            t += char16_t(c);
        }
    }
    return t;
}

float coordinate(pmfuzz::FuzzInput& in)
{
    // Mostly inside or near the panel, sometimes any bits at all.
    return in.byte() < 32 ? in.value<float>() : float(in.value<int8_t>()) * 2.0f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<Subject> subjects = loadSubjects();
    pmfuzz::FuzzInput in(data, size);
    const Subject& s = subjects[in.below(uint32_t(subjects.size()))];
    GuiHost host;
    GuiPanel panel = GuiPanel::create(*s.library, s.identifier, host);
    for (size_t i = 0; i < s.plugin.pins.size(); ++i)
        panel.deliver(s.plugin.pins[i].index, s.defaults[i]);
    panel.arrange({0, 0, 100, 60});

    for (int step = 0; step < 32 && !in.empty(); ++step) {
        const abi::Point at{coordinate(in), coordinate(in)};
        const int32_t flags = int32_t(in.byte());
        switch (in.below(6)) {
        case 0: {
            const PinDescription& pin = s.plugin.pins[in.below(uint32_t(s.plugin.pins.size()))];
            switch (pin.type) {
            case PinType::Bool: panel.deliver(pin.index, wireBool(in.byte() & 1)); break;
            case PinType::Float: panel.deliver(pin.index, wireFloat(in.value<float>())); break;
            case PinType::Int: panel.deliver(pin.index, wireInt32(in.value<int32_t>())); break;
            case PinType::Text: panel.deliver(pin.index, wireText(text(in))); break;
            default: break;
            }
            break;
        }
        case 1: panel.pointerDown(flags, at); break;
        case 2: panel.pointerMove(flags, at); break;
        case 3: panel.pointerUp(flags, at); break;
        case 4: panel.hover(in.byte() & 1); break;
        default:
            panel.measure({coordinate(in), coordinate(in)});
            panel.arrange({at.x, at.y, at.x + coordinate(in), at.y + coordinate(in)});
            break;
        }
    }
    CallLoggingContext context;
    panel.render(context.object());
    if (context.liveObjects() != 0)
        std::abort();
    return 0;
}
