#pragma once
// A drawing context that paints what a panel draws onto an image with GDI+, while recording it
// like CallLoggingContext: the Windows builds' counterpart of CairoContext. Colours arrive in linear
// light and are encoded to sRGB for the image. Solid and linear gradient brushes (padded beyond
// their ends), filled ellipses, filled paths of lines and elliptical arcs (even-odd fill), and
// text laid out in a box with family, weight (bold from 600), style, size and alignment; the
// width class is not applied (GDI+ has none). Antialiased where the GDI+ in use antialiases.
// Available on Windows builds only (PMHOST_HAS_GDIPLUS).
//
// Threads and ownership as CallLoggingContext. GDI+ is started once for the process, on first use.

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "drawing/call_logging_context.h"

namespace pmhost {

class GdiPlusContext : public CallLoggingContext {
public:
    // A transparent image of `width` x `height` pixels (1 to 16384 each; HostError otherwise, and
    // when GDI+ cannot be started).
    GdiPlusContext(int width, int height);
    ~GdiPlusContext() override;

    int width() const { return width_; }
    int height() const { return height_; }

    // What is drawn from here on is drawn `factor` times larger (a panel shown on a monitor
    // scaled to 200%, say, in an image twice its size).
    void scaleBy(double factor);

    // Fills the whole image with one sRGB colour, replacing what was there.
    void clear(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255);

    // One pixel as sRGB bytes with straight (not premultiplied) alpha. HostError outside the
    // image.
    struct Pixel {
        uint8_t r = 0, g = 0, b = 0, a = 0;
    };
    Pixel pixel(int x, int y) const;

    // The image as rows of premultiplied 0xAARRGGBB values, top row first, `width` per row.
    const std::vector<uint32_t>& pixels() const { return pixels_; }

    // Writes the image as PNG. HostError naming the file when it cannot be written.
    void writePng(const std::filesystem::path& file) const;

protected:
    void paintEllipse(const abi::Ellipse& ellipse, const DrawingObjectRecord& brush) override;
    void paintGeometry(const DrawingObjectRecord& path, const DrawingObjectRecord& brush) override;
    void paintText(const std::string& utf8, const DrawingObjectRecord& format, const abi::Rect& layoutRect,
                   const DrawingObjectRecord& brush) override;

private:
    struct Impl;

    int width_ = 0;
    int height_ = 0;
    std::vector<uint32_t> pixels_;
    std::unique_ptr<Impl> impl_;
};

// Copies `pixels` (`width` by `height`, 0xXXRRGGBB, top row first) onto `deviceContext` with
// their top left corner at (x, y), replacing what is there.
void copyPixelsTo(HDC deviceContext, int x, int y, const uint32_t* pixels, int width, int height);

} // namespace pmhost
