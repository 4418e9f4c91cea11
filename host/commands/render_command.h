#pragma once
// `pmhost render`: paints one panel of a module into a PNG file, as the host would show it.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "commands/subcommand.h"

namespace pmhost {

struct RenderRequest {
    std::filesystem::path module;
    std::string identifier;  // the panel class; empty: the first panel the description lists
    int width = 100;
    int height = 60;
    // "name=value" for panel pins, delivered after the description's defaults, in order.
    std::vector<std::string> assignments;
    bool hover = false;                        // the pointer is over the panel
    std::optional<std::pair<float, float>> press;  // a press (flag 0x10) at this point
    // Pointer moves after the press, in order: a drag (flag 0x10000) while the press holds.
    std::vector<std::pair<float, float>> moves;
    bool release = false;  // the pointer is let go at the last point
    std::filesystem::path output;
};

// Whether this build can paint (the Linux build, with Cairo).
bool canRender();

// Throws HostError with a clear cause (module, description, pin, or file).
void runRender(const RenderRequest& request, std::ostream& out);

class RenderCommand : public Subcommand {
public:
    explicit RenderCommand(CLI::App& app);
    int run(std::ostream& out, std::ostream& err) override;

private:
    RenderRequest request_;
    std::string module_, output_, size_ = "100x60";
    std::vector<float> press_, moves_;
};

} // namespace pmhost
