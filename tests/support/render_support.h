#pragma once
// Reading back pictures painted by the rendering context (Linux builds only): pixels compared
// with sRGB colours, and the PNGs the tests keep in the build folder for people to look at.

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "drawing/cairo_context.h"

namespace pmhost {
// Found by argument lookup when a failure message prints a pixel.
inline std::ostream& operator<<(std::ostream& out, const CairoContext::Pixel& p)
{
    return out << "(" << int(p.r) << " " << int(p.g) << " " << int(p.b) << " " << int(p.a) << ")";
}
} // namespace pmhost

namespace pmtest {

// An opaque pixel within `tolerance` of the sRGB colour (r, g, b) in each channel.
MATCHER_P4(IsOpaqueNear, r, g, b, tolerance, "")
{
    return arg.a == 255 && std::abs(int(arg.r) - int(r)) <= tolerance && std::abs(int(arg.g) - int(g)) <= tolerance &&
           std::abs(int(arg.b) - int(b)) <= tolerance;
}

// Nothing painted there.
MATCHER(IsUntouched, "")
{
    return arg.a == 0;
}

// Writes the picture to renders/<name>.png in the build folder the tests run in, where it is
// kept for people to look at.
inline void keepPng(const pmhost::CairoContext& image, const std::string& name)
{
    const std::filesystem::path dir = "renders";
    std::filesystem::create_directories(dir);
    image.writePng(dir / (name + ".png"));
}

} // namespace pmtest
