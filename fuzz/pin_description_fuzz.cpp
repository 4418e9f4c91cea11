// Fuzz target: any bytes as a pin description. The parser must either return a description
// whose pins are numbered 0, 1, 2, ... or throw DescriptionError with a line inside the text.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "description/pin_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const pmhost::ModuleDescription d = pmhost::parseDescription(text, "fuzz.xml");
        for (const auto& plugin : d.plugins)
            for (size_t i = 0; i < plugin.pins.size(); ++i)
                if (plugin.pins[i].index != int32_t(i))
                    std::abort();
    } catch (const pmhost::DescriptionError& e) {
        const long lines = 1 + std::count(text.begin(), text.end(), '\n');
        if (e.line() < 0 || e.line() > lines)
            std::abort();
    }
    return 0;
}
