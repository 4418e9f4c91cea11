/*
 * Paints a panel's drawing onto an ARGB32 image with Cairo and Pango, on top of the call recording
 * that CallLoggingContext does. Impl owns the image surface and its drawing state. Each paint
 * method asks Impl::context() for a usable state, sets the brush with Impl::setSource, builds a
 * fresh path or text layout, fills or shows it, then destroys any gradient pattern it made.
 * Coordinates pass through bounded(), and shapes with non-finite numbers are skipped rather than
 * drawn. The methods that read the pixels (pixel, writePng and surface) flush the surface first,
 * so any pending drawing has reached the data.
 */
#include "drawing/cairo_context.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "core/host_error.h"
#include "core/replacing_file.h"
#include "core/text.h"
#include "drawing/drawing_geometry.h"

namespace pmhost {

namespace {

using drawing::bounded;
using drawing::finite;

// Colours arrive in linear light and the image stores sRGB, so every colour channel except alpha
// is encoded.
double encode(float linear)
{
    return drawing::encodeSrgb(linear);
}

// Alpha, opacity and gradient stop positions go through this helper instead of encode, because
// they are not colour values.
double unit(float v)
{
    return drawing::unitInterval(v);
}

// An elliptical arc from the current point (drawing_geometry.h); zero radii give a line.
void appendArc(cairo_t* cr, const abi::ArcSegment& arc)
{
    // An arc continues the current path, so with no current point there is no start and nothing is
    // added.
    double x1 = 0, y1 = 0;
    if (!cairo_has_current_point(cr))
        return;
    cairo_get_current_point(cr, &x1, &y1);
    // The result carries a centre, radii, a rotation, start and sweep angles and an end point, or
    // reports that the arc is nothing or a straight line.
    const drawing::ArcPath a = drawing::arcPath(x1, y1, arc);
    if (a.kind == drawing::ArcPath::Kind::None)
        return;
    if (a.kind == drawing::ArcPath::Kind::Line) {
        cairo_line_to(cr, a.endX, a.endY);
        return;
    }
    // A unit circle is drawn in a space that is translated, rotated and scaled onto the ellipse.
    // Cairo keeps path points in device space, so restoring the transform afterwards leaves the
    // ellipse in the path.
    cairo_save(cr);
    cairo_translate(cr, a.centreX, a.centreY);
    cairo_rotate(cr, a.rotation);
    cairo_scale(cr, a.radiusX, a.radiusY);
    if (a.sweep > 0) // clockwise with the y axis pointing down
        cairo_arc(cr, 0, 0, 1, a.start, a.start + a.sweep);
    else
        cairo_arc_negative(cr, 0, 0, 1, a.start, a.start + a.sweep);
    cairo_restore(cr);
    cairo_line_to(cr, a.endX, a.endY); // lands exactly on the end point
}

} // namespace

struct CairoContext::Impl {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    int width = 0;
    int height = 0;

    // The drawing state is destroyed before the surface it draws on.
    ~Impl()
    {
        if (cr)
            cairo_destroy(cr);
        if (surface)
            cairo_surface_destroy(surface);
    }

    // A drawing state that met an error draws nothing more: start a fresh one on the same image.
    cairo_t* context()
    {
        // A Cairo error status sticks to its context and makes later calls do nothing. The
        // replacement state starts with the default transform, clip and operator.
        if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
            cairo_destroy(cr);
            cr = cairo_create(surface);
        }
        return cr;
    }

    // Sets the brush as the source. The pattern, if any, is returned for the caller to destroy;
    // false when the brush cannot paint.
    bool setSource(const DrawingObjectRecord& brush, cairo_pattern_t*& pattern)
    {
        pattern = nullptr;
        // A solid brush is a colour plus alpha; every other kind of brush is read as a linear
        // gradient.
        if (brush.kind == DrawingObjectKind::SolidBrush) {
            const abi::Color& c = brush.color;
            cairo_set_source_rgba(cr, encode(c.r), encode(c.g), encode(c.b), unit(c.a));
            return true;
        }
        const abi::LinearGradientBrushProperties& line = brush.line;
        const abi::Matrix3x2& m = brush.properties.transform;
        // A non-finite end point or transform entry means the gradient cannot be built, so the
        // caller draws nothing.
        if (!finite({line.start.x, line.start.y, line.end.x, line.end.y, m.m11, m.m12, m.m21, m.m22, m.dx, m.dy}))
            return false;
        pattern = cairo_pattern_create_linear(bounded(line.start.x), bounded(line.start.y), bounded(line.end.x),
                                              bounded(line.end.y));
        // The brush opacity scales each stop's alpha: a stop alpha of 0.5 under an opacity of 0.5
        // paints at 0.25.
        const double opacity = unit(brush.properties.opacity);
        for (const abi::GradientStop& stop : brush.stops) {
            const abi::Color& c = stop.color;
            cairo_pattern_add_color_stop_rgba(pattern, unit(stop.position), encode(c.r), encode(c.g), encode(c.b),
                                              unit(c.a) * opacity);
        }
        // PAD holds the first and last stop colours beyond the ends of the gradient.
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        // The brush's transform maps brush space to user space; the pattern wants the inverse.
        cairo_matrix_t matrix;
        cairo_matrix_init(&matrix, m.m11, m.m12, m.m21, m.m22, m.dx, m.dy);
        // A singular transform, such as one that scales an axis to zero, has no inverse. The brush
        // then cannot paint, and the pattern is freed here.
        if (cairo_matrix_invert(&matrix) != CAIRO_STATUS_SUCCESS) {
            cairo_pattern_destroy(pattern);
            pattern = nullptr;
            return false;
        }
        cairo_pattern_set_matrix(pattern, &matrix);
        cairo_set_source(cr, pattern);
        return true;
    }
};

CairoContext::CairoContext(int width, int height) : impl_(std::make_unique<Impl>())
{
    // impl_ already exists, so if this or a later check throws, Impl's destructor frees whatever
    // surface was created.
    if (width < 1 || height < 1 || width > 16384 || height > 16384)
        throw HostError("an image of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels cannot be rendered (1 to 16384 each)");
    impl_->width = width;
    impl_->height = height;
    impl_->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(impl_->surface) != CAIRO_STATUS_SUCCESS)
        throw HostError(std::string("cannot create an image: ") +
                        cairo_status_to_string(cairo_surface_status(impl_->surface)));
    impl_->cr = cairo_create(impl_->surface);
}

CairoContext::~CairoContext() = default;

cairo_surface_t* CairoContext::surface() const
{
    // Flushing finishes pending drawing, so the caller sees the current pixels.
    cairo_surface_flush(impl_->surface);
    return impl_->surface;
}

int CairoContext::width() const
{
    return impl_->width;
}

int CairoContext::height() const
{
    return impl_->height;
}

void CairoContext::clear(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    cairo_t* cr = impl_->context();
    cairo_save(cr);
    // SOURCE replaces every pixel, alpha included, instead of blending onto it. save/restore keeps
    // this operator and source from carrying over into later painting.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    // The bytes are already sRGB, so they are not passed through encode().
    cairo_set_source_rgba(cr, red / 255.0, green / 255.0, blue / 255.0, alpha / 255.0);
    cairo_paint(cr);
    cairo_restore(cr);
}

CairoContext::Pixel CairoContext::pixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= impl_->width || y >= impl_->height)
        throw HostError("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the " +
                        std::to_string(impl_->width) + " x " + std::to_string(impl_->height) + " image");
    cairo_surface_flush(impl_->surface);
    const unsigned char* data = cairo_image_surface_get_data(impl_->surface);
    // Rows are stride bytes apart, which can be more than width * 4.
    const int stride = cairo_image_surface_get_stride(impl_->surface);
    uint32_t argb;
    // Each ARGB32 pixel is one native-endian 32-bit word with alpha in the top byte. memcpy reads
    // it without assuming alignment.
    std::memcpy(&argb, data + static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x) * 4, 4);
    Pixel p;
    p.a = static_cast<uint8_t>(argb >> 24);
    // A fully transparent pixel carries no colour, so all four bytes stay zero.
    if (p.a == 0)
        return p;
    // Undoes premultiplication, with rounding: at alpha 128, a stored 64 gives (64 * 255 + 64) /
    // 128 = 128. The cap holds the result at 255 when a stored channel exceeds alpha.
    auto straight = [&](uint32_t premultiplied) {
        return static_cast<uint8_t>(std::min<uint32_t>(255, (premultiplied * 255 + p.a / 2) / p.a));
    };
    p.r = straight((argb >> 16) & 0xFF);
    p.g = straight((argb >> 8) & 0xFF);
    p.b = straight(argb & 0xFF);
    return p;
}

void CairoContext::writePng(const std::filesystem::path& file) const
{
    cairo_surface_flush(impl_->surface);
    // Whole or not at all: a full disk leaves no half image, and never a half-written file
    // where another was.
    ReplacingFile replacing(file);
    // The write callback reports a short fwrite as a write error, which makes Cairo stop and
    // return that status.
    const cairo_status_t status = cairo_surface_write_to_png_stream(
        impl_->surface,
        [](void* stream, const unsigned char* data, unsigned int length) {
            return std::fwrite(data, 1, length, static_cast<std::FILE*>(stream)) == length ? CAIRO_STATUS_SUCCESS
                                                                                           : CAIRO_STATUS_WRITE_ERROR;
        },
        replacing.stream());
    if (status != CAIRO_STATUS_SUCCESS)
        throw HostError(file.string() + ": cannot write the image: " + cairo_status_to_string(status));
    // Reached only after the whole PNG has been written.
    replacing.commit();
}

void CairoContext::paintEllipse(const abi::Ellipse& ellipse, const DrawingObjectRecord& brush)
{
    // A zero or non-finite radius or centre has no area, so nothing is painted. A negative radius
    // is used by its size.
    if (!finite({ellipse.centre.x, ellipse.centre.y, ellipse.radiusX, ellipse.radiusY}) || ellipse.radiusX == 0.0f ||
        ellipse.radiusY == 0.0f)
        return;
    cairo_t* cr = impl_->context();
    cairo_pattern_t* pattern = nullptr;
    if (!impl_->setSource(brush, pattern))
        return;
    // Any path left over from earlier calls is dropped, so only this ellipse is filled.
    cairo_new_path(cr);
    cairo_save(cr);
    cairo_translate(cr, bounded(ellipse.centre.x), bounded(ellipse.centre.y));
    cairo_scale(cr, bounded(std::fabs(ellipse.radiusX)), bounded(std::fabs(ellipse.radiusY)));
    cairo_arc(cr, 0, 0, 1, 0, 2 * drawing::kPi);
    cairo_restore(cr);
    cairo_fill(cr);
    // Freed after the fill that used it. While it is the source, the context holds its own
    // reference to it.
    if (pattern)
        cairo_pattern_destroy(pattern);
}

void CairoContext::paintGeometry(const DrawingObjectRecord& path, const DrawingObjectRecord& brush)
{
    cairo_t* cr = impl_->context();
    cairo_pattern_t* pattern = nullptr;
    if (!impl_->setSource(brush, pattern))
        return;
    cairo_new_path(cr);
    for (const PathFigureRecord& figure : path.figures) {
        // A figure with a point that is no number has no shape: it is left out whole, rather
        // than drawn as another figure without that point.
        const bool finiteFigure =
            finite({figure.start.x, figure.start.y}) &&
            std::all_of(figure.segments.begin(), figure.segments.end(), [](const PathSegmentRecord& s) {
                return s.arc ? finite({s.arcSegment.end.x, s.arcSegment.end.y, s.arcSegment.radii.width,
                                       s.arcSegment.radii.height, s.arcSegment.rotationDegrees})
                             : finite({s.point.x, s.point.y});
            });
        // A hollow figure has no interior to fill, so it adds nothing to the path.
        if (figure.figureBegin == abi::kFigureHollow || !finiteFigure)
            continue;
        cairo_move_to(cr, bounded(figure.start.x), bounded(figure.start.y));
        for (const PathSegmentRecord& s : figure.segments) {
            if (!s.arc)
                cairo_line_to(cr, bounded(s.point.x), bounded(s.point.y));
            else
                appendArc(cr, s.arcSegment);
        }
        cairo_close_path(cr); // a filled figure is closed either way
    }
    // Even-odd: an area covered an even number of times stays empty, so a square drawn inside
    // another square leaves a square ring.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
    if (pattern)
        cairo_pattern_destroy(pattern);
}

void CairoContext::paintText(const std::string& utf8, const DrawingObjectRecord& format, const abi::Rect& box,
                             const DrawingObjectRecord& brush)
{
    // Empty text, a non-finite box or size, or a size outside the range above 0 and up to 4096
    // draws nothing.
    if (utf8.empty() || !finite({box.left, box.top, box.right, box.bottom, format.fontSize}) ||
        !(format.fontSize > 0.0f) || format.fontSize > 4096.0f)
        return;
    cairo_t* cr = impl_->context();
    cairo_pattern_t* pattern = nullptr;
    if (!impl_->setSource(brush, pattern))
        return;

    // Pango takes valid UTF-8 without zero bytes.
    std::string text = narrow(widen(utf8));
    std::replace(text.begin(), text.end(), '\0', ' ');

    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    if (!format.fontFamily.empty())
        pango_font_description_set_family(font, narrow(widen(format.fontFamily)).c_str());
    // The weight is clamped to 100 to 1000, the span of PangoWeight values.
    pango_font_description_set_weight(font, static_cast<PangoWeight>(std::clamp(format.weight, 100, 1000)));
    pango_font_description_set_style(font, format.style == 2 ? PANGO_STYLE_ITALIC
                                           : format.style == 1 ? PANGO_STYLE_OBLIQUE
                                                               : PANGO_STYLE_NORMAL);
    // Width classes 1 (ultra-condensed) to 9 (ultra-expanded).
    pango_font_description_set_stretch(font, static_cast<PangoStretch>(std::clamp(format.stretch, 1, 9) - 1));
    // The absolute size is in device units, so a fontSize of 12 gives 12-pixel text, scaled into
    // Pango units.
    pango_font_description_set_absolute_size(font, format.fontSize * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);

    const double boxWidth = static_cast<double>(box.right) - box.left;
    const double boxHeight = static_cast<double>(box.bottom) - box.top;
    // Wrapping needs a positive width that still fits in an int in Pango units: a box 200 wide
    // becomes 204800. Otherwise each paragraph runs on as a single line.
    if (boxWidth > 0 && boxWidth * PANGO_SCALE < 1e9) {
        pango_layout_set_width(layout, static_cast<int>(boxWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    switch (format.textAlignment) {
    case abi::kAlignTrailing: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    case abi::kAlignCentre: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case 3: pango_layout_set_justify(layout, TRUE); break; // justified
    default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    }
    pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));

    int layoutWidth = 0, layoutHeight = 0;
    // Measured after the width, wrap and text are set, so textHeight is the height of the wrapped
    // text.
    pango_layout_get_size(layout, &layoutWidth, &layoutHeight);
    const double textHeight = static_cast<double>(layoutHeight) / PANGO_SCALE;
    double y = box.top;
    // Placement within the box: with a box height of 100 and text 40 tall, centred text starts at
    // top + 30 and trailing text at top + 60. Text taller than the box starts above it.
    if (format.paragraphAlignment == abi::kAlignCentre)
        y += (boxHeight - textHeight) / 2;
    else if (format.paragraphAlignment == abi::kAlignTrailing)
        y += boxHeight - textHeight;
    // The current point becomes the top-left corner of the layout.
    cairo_move_to(cr, bounded(box.left), bounded(y));
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    if (pattern)
        cairo_pattern_destroy(pattern);
}

} // namespace pmhost
