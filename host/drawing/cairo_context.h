#pragma once
// A drawing context that paints what a panel draws onto an image, with Cairo and Pango, while
// recording it like CallLoggingContext. Colours arrive in linear light and are encoded to sRGB
// for the image. Solid and linear gradient brushes, filled ellipses, filled paths of lines and
// elliptical arcs (even-odd fill), and text laid out in a box with family, weight, style,
// stretch, size and alignment. Available on Linux builds only (PMHOST_HAS_CAIRO).
//
// Threads and ownership as CallLoggingContext.

#include <filesystem>
#include <memory>

#include "drawing/call_logging_context.h"

typedef struct _cairo_surface cairo_surface_t;

namespace pmhost {

class CairoContext : public CallLoggingContext {
public:
    // A transparent image of `width` x `height` pixels (1 to 16384 each; HostError otherwise).
    CairoContext(int width, int height);
    ~CairoContext() override;

    int width() const;
    int height() const;

    // Fills the whole image with one sRGB colour, replacing what was there.
    void clear(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255);

    // One pixel as sRGB bytes with straight (not premultiplied) alpha. HostError outside the
    // image.
    struct Pixel {
        uint8_t r = 0, g = 0, b = 0, a = 0;
    };
    Pixel pixel(int x, int y) const;

    // The image itself, for a caller that shows it elsewhere (a window, for example): owned by
    // the context, valid while it lives, flushed before it is returned.
    cairo_surface_t* surface() const;

    // Writes the image as PNG. HostError naming the file when it cannot be written.
    void writePng(const std::filesystem::path& file) const;

protected:
    void paintEllipse(const abi::Ellipse& ellipse, const DrawingObjectRecord& brush) override;
    void paintGeometry(const DrawingObjectRecord& path, const DrawingObjectRecord& brush) override;
    void paintText(const std::string& utf8, const DrawingObjectRecord& format, const abi::Rect& layoutRect,
                   const DrawingObjectRecord& brush) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace pmhost
