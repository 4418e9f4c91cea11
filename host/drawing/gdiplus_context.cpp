/*
 * Paints filled ellipses, filled paths and text into a vector of premultiplied 0xAARRGGBB pixels,
 * through a GDI+ bitmap that writes straight into that vector; the pixels can then be read back
 * one by one, copied to a device context or saved as PNG. The constructor starts GDI+ for the
 * process, wraps pixels_ in a Bitmap and an antialiasing Graphics, and each paint call first turns
 * the recorded brush into a GDI+ brush (solid, or a linear gradient stretched over the image's
 * corners) and returns without drawing when that fails. GDI+ may hold drawing back, so clear,
 * pixel and writePng flush the Graphics before touching pixels_. Shapes, brushes and text with
 * non-finite numbers or empty sizes are skipped rather than reported.
 */
#include "drawing/gdiplus_context.h"

#include <objidl.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/host_error.h"
#include "core/replacing_file.h"
#include "core/text.h"
#include "drawing/drawing_geometry.h"

namespace pmhost {

namespace {

using drawing::bounded;
using drawing::finite;

// GDI+ for the whole process, started once and kept until the process ends (stopping it while
// another context may still paint would pull its objects away).
void startGdiPlus()
{
    static std::once_flag once;
    static Gdiplus::Status status = Gdiplus::GenericError;
    std::call_once(once, [] {
        ULONG_PTR token = 0;
        Gdiplus::GdiplusStartupInput input;
        status = Gdiplus::GdiplusStartup(&token, &input, nullptr);
    });
    // The status is static and checked on every call, so a failed start makes every later
    // construction throw the same error.
    if (status != Gdiplus::Ok)
        throw HostError("cannot start GDI+ to paint the panels (status " + std::to_string(status) + ")");
}

uint8_t byteOf(double unit)
{
    // Clamps to 0..1 and rounds to nearest: 0.5 gives lround(127.5) = 128.
    return static_cast<uint8_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0));
}

Gdiplus::Color colourOf(const abi::Color& c, double opacity = 1.0)
{
    // Only the colour channels go through the sRGB encoding; alpha stays linear and is multiplied
    // by the opacity, e.g. alpha 0.8 at opacity 0.5 gives byte 102.
    return Gdiplus::Color(byteOf(drawing::unitInterval(c.a) * opacity), byteOf(drawing::encodeSrgb(c.r)),
                          byteOf(drawing::encodeSrgb(c.g)), byteOf(drawing::encodeSrgb(c.b)));
}

Gdiplus::PointF pointOf(double x, double y)
{
    return Gdiplus::PointF(static_cast<Gdiplus::REAL>(x), static_cast<Gdiplus::REAL>(y));
}

// A linear gradient as GDI+ paints it: GDI+ repeats a gradient beyond its ends, where the
// drawing interfaces keep the end colours. The line is stretched to reach past every corner of
// the image and the stops are moved to keep their places on it, with the end colours at the
// new ends.
std::unique_ptr<Gdiplus::Brush> gradientBrush(const DrawingObjectRecord& brush, int width, int height)
{
    const abi::LinearGradientBrushProperties& line = brush.line;
    const abi::Matrix3x2& m = brush.properties.transform;
    // Any non-finite end point or transform entry yields no brush, and the caller paints nothing.
    if (!finite({line.start.x, line.start.y, line.end.x, line.end.y, m.m11, m.m12, m.m21, m.m22, m.dx, m.dy}))
        return nullptr;
    std::vector<abi::GradientStop> stops = brush.stops;
    if (stops.empty())
        return nullptr; // no colour at all: nothing is painted
    // Positions are clamped into 0..1 and sorted stably, so stops sharing a position keep their
    // given order.
    for (abi::GradientStop& s : stops)
        s.position = static_cast<float>(drawing::unitInterval(s.position));
    std::stable_sort(stops.begin(), stops.end(),
                     [](const abi::GradientStop& a, const abi::GradientStop& b) { return a.position < b.position; });
    const double opacity = drawing::unitInterval(brush.properties.opacity);

    const double sx = bounded(line.start.x), sy = bounded(line.start.y);
    const double dx = bounded(line.end.x) - sx, dy = bounded(line.end.y) - sy;
    const double length2 = dx * dx + dy * dy;
    const double determinant = static_cast<double>(m.m11) * m.m22 - static_cast<double>(m.m12) * m.m21;
    // A zero-length line or a single stop paints one flat colour, the stop at the highest position
    // after sorting.
    if (!(length2 > 0) || stops.size() == 1)
        return std::make_unique<Gdiplus::SolidBrush>(colourOf(stops.back().color, opacity));
    // The corners below need the transform's inverse, so a singular transform paints nothing.
    if (determinant == 0 || !std::isfinite(determinant))
        return nullptr;

    // The image's corners in the brush's own space (the transform maps that space to the image's).
    double tMin = 0, tMax = 1;
    for (const auto& [cx, cy] : {std::pair{0.0, 0.0}, {1.0 * width, 0.0}, {0.0, 1.0 * height}, {1.0 * width, 1.0 * height}}) {
        // Removes the translation, inverts the 2x2 part, then projects onto the line: t is 0 at
        // the start and 1 at the end. With the identity transform, a line from (0,0) to (100,0)
        // and a 200 x 50 image, the corners give t = 0, 2, 0, 2, so tMin 0 and tMax 2. Starting
        // from 0 and 1 keeps the original line inside the range.
        const double px = cx - m.dx, py = cy - m.dy;
        const double bx = (m.m22 * px - m.m21 * py) / determinant;
        const double by = (-m.m12 * px + m.m11 * py) / determinant;
        const double t = ((bx - sx) * dx + (by - sy) * dy) / length2;
        tMin = std::min(tMin, t);
        tMax = std::max(tMax, t);
    }

    std::vector<Gdiplus::Color> colours;
    std::vector<Gdiplus::REAL> positions;
    auto add = [&](const abi::Color& c, double t) {
        // Rescales t from tMin..tMax to 0..1; in the example above, a stop at 0.5 lands at 0.25
        // and the original end at 0.5. tMax - tMin is at least 1, so there is no division by zero.
        const double position = (t - tMin) / (tMax - tMin);
        // A position below the last one kept is dropped, so the list never goes backwards.
        if (!positions.empty() && position < positions.back())
            return;
        colours.push_back(colourOf(c, opacity));
        positions.push_back(static_cast<Gdiplus::REAL>(position));
    };
    // The end colours are repeated at tMin and tMax, so the colour stays flat between the original
    // ends and the image's corners.
    add(stops.front().color, tMin);
    for (const abi::GradientStop& s : stops)
        add(s.color, s.position);
    add(stops.back().color, tMax);
    // The ends are pinned to exactly 0 and 1 against rounding in the division.
    positions.front() = 0.0f;
    positions.back() = 1.0f;

    // The GDI+ line spans the stretched range: (0,0) to (200,0) in the example.
    auto gradient = std::make_unique<Gdiplus::LinearGradientBrush>(
        pointOf(sx + dx * tMin, sy + dy * tMin), pointOf(sx + dx * tMax, sy + dy * tMax), colours.front(),
        colours.back());
    gradient->SetInterpolationColors(colours.data(), positions.data(), static_cast<INT>(colours.size()));
    // The line already reaches every corner, so whatever GDI+ does past its ends falls outside the
    // image.
    gradient->SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    Gdiplus::Matrix transform(m.m11, m.m12, m.m21, m.m22, m.dx, m.dy);
    // The brush space is mapped to the image by the same matrix that was inverted for the corners.
    gradient->SetTransform(&transform);
    return gradient;
}

bool usable(const Gdiplus::FontFamily& family)
{
    // A family built from an unknown name reports a status other than Ok.
    return family.GetLastStatus() == Gdiplus::Ok && family.IsAvailable();
}

std::unique_ptr<Gdiplus::Font> fontOf(const Gdiplus::FontFamily& family, Gdiplus::REAL size, INT style)
{
    // A family without the style asked for (no bold face, say) gives its regular face.
    for (INT s : {style, static_cast<INT>(Gdiplus::FontStyleRegular)}) {
        // Tries the asked style first; a font whose status is not Ok is dropped and the regular
        // style tried next.
        auto font = std::make_unique<Gdiplus::Font>(&family, size, s, Gdiplus::UnitPixel);
        if (font->GetLastStatus() == Gdiplus::Ok)
            return font;
    }
    return nullptr;
}

// The family asked for; else the system's sans-serif family, or failing that (a system whose
// sans-serif family is missing) a common one, or the first family installed. Null when the
// system has no fonts at all.
std::unique_ptr<Gdiplus::Font> fontFor(const std::string& familyName, Gdiplus::REAL size, INT style)
{
    if (!familyName.empty()) {
        const std::u16string name = widen(familyName);
        // widen gives UTF-16, which is what WCHAR holds on Windows.
        Gdiplus::FontFamily asked(reinterpret_cast<const WCHAR*>(name.c_str()));
        if (usable(asked))
            if (auto font = fontOf(asked, size, style))
                return font;
    }
    if (const Gdiplus::FontFamily* sans = Gdiplus::FontFamily::GenericSansSerif(); sans && usable(*sans))
        if (auto font = fontOf(*sans, size, style))
            return font;
    // Tried in this order, the first usable one wins.
    for (const WCHAR* name : {L"Tahoma", L"Arial", L"DejaVu Sans", L"Liberation Sans"}) {
        Gdiplus::FontFamily common(name);
        if (usable(common))
            if (auto font = fontOf(common, size, style))
                return font;
    }
    Gdiplus::InstalledFontCollection installed;
    const INT count = installed.GetFamilyCount();
    // With no installed families the text is skipped: paintText returns on null.
    if (count <= 0)
        return nullptr;
    std::vector<Gdiplus::FontFamily> families(static_cast<size_t>(count));
    INT found = 0;
    // found may come back below count; only the families actually filled in are tried.
    installed.GetFamilies(count, families.data(), &found);
    for (INT i = 0; i < found; ++i)
        if (auto font = fontOf(families[static_cast<size_t>(i)], size, style))
            return font;
    return nullptr;
}

std::unique_ptr<Gdiplus::Brush> brushFor(const DrawingObjectRecord& brush, int width, int height)
{
    if (brush.kind == DrawingObjectKind::SolidBrush)
        return std::make_unique<Gdiplus::SolidBrush>(colourOf(brush.color));
    // Any kind other than a solid brush is handled as a linear gradient.
    return gradientBrush(brush, width, height);
}

// Cubic Bezier pieces of at most a quarter turn each, for an elliptical arc.
void addArc(Gdiplus::GraphicsPath& path, const drawing::ArcPath& a, double& x, double& y)
{
    // One piece per quarter turn, rounded up; the 1e-9 keeps a sweep of exactly π/2 from splitting
    // into two. Example: a sweep of 3π/4 gives 1.5, so 2 pieces of 3π/8. A zero sweep still gives
    // one piece.
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(a.sweep) / (drawing::kPi / 2) - 1e-9)));
    const double step = a.sweep / pieces;
    // Distance of the control points along the tangent for a unit-circle piece of angle step:
    // 4/3·tan(step/4), about 0.5523 for a quarter turn.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    const double cosR = std::cos(a.rotation), sinR = std::sin(a.rotation);
    // Maps a unit-circle point to the ellipse: scales by the radii, rotates by rotation, then
    // moves to the centre.
    auto place = [&](double ux, double uy) {
        const double ex = ux * a.radiusX, ey = uy * a.radiusY;
        return pointOf(a.centreX + cosR * ex - sinR * ey, a.centreY + sinR * ex + cosR * ey);
    };
    for (int i = 0; i < pieces; ++i) {
        const double a0 = a.start + step * i, a1 = a0 + step;
        const double c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
        // The first piece starts at the current point and the last ends exactly at the arc's end
        // point, so trigonometric rounding leaves no gap at either join.
        const Gdiplus::PointF p0 = i == 0 ? pointOf(x, y) : place(c0, s0);
        // Control points step from each end along the tangent (-sin, cos), scaled by k.
        path.AddBezier(p0, place(c0 - k * s0, s0 + k * c0), place(c1 + k * s1, s1 - k * c1),
                       i == pieces - 1 ? pointOf(a.endX, a.endY) : place(c1, s1));
    }
    // The caller's next segment starts from the arc's end.
    x = a.endX;
    y = a.endY;
}

} // namespace

// Holds the GDI+ objects so the header needs only windows.h.
struct GdiPlusContext::Impl {
    std::unique_ptr<Gdiplus::Bitmap> bitmap;
    std::unique_ptr<Gdiplus::Graphics> graphics;
};

GdiPlusContext::GdiPlusContext(int width, int height) : impl_(std::make_unique<Impl>())
{
    // Checked before GDI+ starts; at most 16384 x 16384 pixels of 4 bytes, 1 GiB.
    if (width < 1 || height < 1 || width > 16384 || height > 16384)
        throw HostError("an image of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels cannot be rendered (1 to 16384 each)");
    startGdiPlus();
    width_ = width;
    height_ = height;
    // Zero is fully transparent. The bitmap below keeps a pointer into this vector, so it must not
    // be resized while the bitmap lives.
    pixels_.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    // The bitmap paints straight into pixels_.
    impl_->bitmap = std::make_unique<Gdiplus::Bitmap>(width, height, width * 4, PixelFormat32bppPARGB,
                                                      reinterpret_cast<BYTE*>(pixels_.data()));
    if (impl_->bitmap->GetLastStatus() != Gdiplus::Ok)
        throw HostError("cannot create an image of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels (GDI+ status " + std::to_string(impl_->bitmap->GetLastStatus()) + ")");
    impl_->graphics.reset(Gdiplus::Graphics::FromImage(impl_->bitmap.get()));
    if (!impl_->graphics || impl_->graphics->GetLastStatus() != Gdiplus::Ok)
        throw HostError("cannot paint on an image (GDI+)");
    Gdiplus::Graphics& g = *impl_->graphics;
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf); // pixel (x, y) covers x..x+1, y..y+1
    g.SetCompositingMode(Gdiplus::CompositingModeSourceOver);
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);
}

GdiPlusContext::~GdiPlusContext()
{
    // The Graphics goes first because it paints on the bitmap.
    impl_->graphics.reset();
    impl_->bitmap.reset();
}

void GdiPlusContext::scaleBy(double factor)
{
    // Multiplies the current transform, so calls add up: scaleBy(2) twice draws 4 times larger.
    impl_->graphics->ScaleTransform(static_cast<Gdiplus::REAL>(factor), static_cast<Gdiplus::REAL>(factor));
}

void GdiPlusContext::clear(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    // Pending GDI+ drawing is flushed so it cannot land on top of the fill afterwards.
    impl_->graphics->Flush(Gdiplus::FlushIntentionSync);
    // Rounded premultiplication: red 255 at alpha 128 gives (32640 + 127) / 255 = 128.
    auto premultiply = [&](uint8_t v) { return static_cast<uint32_t>((v * alpha + 127) / 255); };
    const uint32_t value = (static_cast<uint32_t>(alpha) << 24) | (premultiply(red) << 16) |
                           (premultiply(green) << 8) | premultiply(blue);
    std::fill(pixels_.begin(), pixels_.end(), value);
}

GdiPlusContext::Pixel GdiPlusContext::pixel(int x, int y) const
{
    // Checked before reading, since the index below has no other bound.
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw HostError("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is outside the " +
                        std::to_string(width_) + " x " + std::to_string(height_) + " image");
    impl_->graphics->Flush(Gdiplus::FlushIntentionSync);
    // Row-major, top row first.
    const uint32_t argb = pixels_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)];
    Pixel p;
    p.a = static_cast<uint8_t>(argb >> 24);
    // Fully transparent pixels carry no colour, so r, g and b stay 0.
    if (p.a == 0)
        return p;
    auto straight = [&](uint32_t premultiplied) {
        // Undoes the premultiplication with rounding, capped at 255: 64 at alpha 128 gives (16320
        // + 64) / 128 = 128.
        return static_cast<uint8_t>(std::min<uint32_t>(255, (premultiplied * 255 + p.a / 2) / p.a));
    };
    p.r = straight((argb >> 16) & 0xFF);
    p.g = straight((argb >> 8) & 0xFF);
    p.b = straight(argb & 0xFF);
    return p;
}

void copyPixelsTo(HDC deviceContext, int x, int y, const uint32_t* pixels, int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Copies every scan line from the source's origin; with BI_RGB at 32 bits the top byte of each
    // value is not used as alpha.
    SetDIBitsToDevice(deviceContext, x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), 0, 0, 0,
                      static_cast<UINT>(height), pixels, &info, DIB_RGB_COLORS);
}

void GdiPlusContext::writePng(const std::filesystem::path& file) const
{
    impl_->graphics->Flush(Gdiplus::FlushIntentionSync);
    UINT count = 0, size = 0;
    // Two calls: one for the count and byte size, then one filling a single buffer that holds the
    // entries and the strings they point to.
    Gdiplus::GetImageEncodersSize(&count, &size);
    std::vector<uint8_t> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    const CLSID* png = nullptr;
    if (size > 0 && Gdiplus::GetImageEncoders(count, size, encoders) == Gdiplus::Ok)
        for (UINT i = 0; i < count; ++i)
            if (std::wstring(encoders[i].MimeType) == L"image/png")
                png = &encoders[i].Clsid;
    if (!png)
        throw HostError(file.string() + ": cannot write the image: this system's GDI+ has no PNG encoder");
    // Whole or not at all, as CairoContext writes.
    ReplacingFile replacing(file);
    replacing.closeStream(); // the image is saved by name, into the file just made
    // A failed save throws before commit().
    const Gdiplus::Status status = impl_->bitmap->Save(replacing.temporary().wstring().c_str(), png, nullptr);
    if (status != Gdiplus::Ok)
        throw HostError(file.string() + ": cannot write the image (GDI+ status " + std::to_string(status) + ")");
    // The target file is replaced only after the save succeeded.
    replacing.commit();
}

void GdiPlusContext::paintEllipse(const abi::Ellipse& ellipse, const DrawingObjectRecord& brush)
{
    // Zero or non-finite radii paint nothing; negative radii are taken by their absolute value
    // below.
    if (!finite({ellipse.centre.x, ellipse.centre.y, ellipse.radiusX, ellipse.radiusY}) || ellipse.radiusX == 0.0f ||
        ellipse.radiusY == 0.0f)
        return;
    std::unique_ptr<Gdiplus::Brush> b = brushFor(brush, width_, height_);
    if (!b)
        return;
    const double rx = bounded(std::fabs(ellipse.radiusX)), ry = bounded(std::fabs(ellipse.radiusY));
    const double cx = bounded(ellipse.centre.x), cy = bounded(ellipse.centre.y);
    // GDI+ takes the bounding box: centre (10,10) with radii (4,2) gives the box at (6,8), 8 wide
    // and 4 high.
    impl_->graphics->FillEllipse(b.get(), static_cast<Gdiplus::REAL>(cx - rx), static_cast<Gdiplus::REAL>(cy - ry),
                                 static_cast<Gdiplus::REAL>(2 * rx), static_cast<Gdiplus::REAL>(2 * ry));
}

void GdiPlusContext::paintGeometry(const DrawingObjectRecord& path, const DrawingObjectRecord& brush)
{
    // The brush comes first, so an unpaintable brush skips all path building.
    std::unique_ptr<Gdiplus::Brush> b = brushFor(brush, width_, height_);
    if (!b)
        return;
    Gdiplus::GraphicsPath shape(Gdiplus::FillModeAlternate);
    for (const PathFigureRecord& figure : path.figures) {
        // A figure with a point that is no number has no shape: it is left out whole.
        const bool finiteFigure =
            finite({figure.start.x, figure.start.y}) &&
            std::all_of(figure.segments.begin(), figure.segments.end(), [](const PathSegmentRecord& s) {
                return s.arc ? finite({s.arcSegment.end.x, s.arcSegment.end.y, s.arcSegment.radii.width,
                                       s.arcSegment.radii.height, s.arcSegment.rotationDegrees})
                             : finite({s.point.x, s.point.y});
            });
        // Hollow figures and figures with any non-finite coordinate are skipped; the other figures
        // are still painted.
        if (figure.figureBegin == abi::kFigureHollow || !finiteFigure)
            continue;
        // Each figure starts apart from the previous one instead of joining it.
        shape.StartFigure();
        // x, y track the current point that each segment starts from.
        double x = bounded(figure.start.x), y = bounded(figure.start.y);
        for (const PathSegmentRecord& s : figure.segments) {
            if (!s.arc) {
                const double nx = bounded(s.point.x), ny = bounded(s.point.y);
                shape.AddLine(pointOf(x, y), pointOf(nx, ny));
                x = nx;
                y = ny;
                continue;
            }
            // arcPath gives a straight line, an arc in centre form (centre, radii, start, sweep,
            // rotation), or neither; with neither, nothing is added and the current point stays
            // where it was.
            const drawing::ArcPath a = drawing::arcPath(x, y, s.arcSegment);
            if (a.kind == drawing::ArcPath::Kind::Line) {
                shape.AddLine(pointOf(x, y), pointOf(a.endX, a.endY));
                x = a.endX;
                y = a.endY;
            } else if (a.kind == drawing::ArcPath::Kind::Arc) {
                addArc(shape, a, x, y);
            }
        }
        shape.CloseFigure(); // a filled figure is closed either way
    }
    // All figures are filled in one call, so where figures overlap the even-odd rule applies
    // across them.
    impl_->graphics->FillPath(b.get(), &shape);
}

void GdiPlusContext::paintText(const std::string& utf8, const DrawingObjectRecord& format, const abi::Rect& box,
                               const DrawingObjectRecord& brush)
{
    // Draws nothing for empty text, a non-finite box or size, or a size outside (0, 4096].
    if (utf8.empty() || !finite({box.left, box.top, box.right, box.bottom, format.fontSize}) ||
        !(format.fontSize > 0.0f) || format.fontSize > 4096.0f)
        return;
    std::unique_ptr<Gdiplus::Brush> b = brushFor(brush, width_, height_);
    if (!b)
        return;
    std::u16string text = widen(utf8);
    // Embedded NUL characters are drawn as spaces.
    std::replace(text.begin(), text.end(), u'\0', u' ');

    // Weight 600 and up is bold; style 1 and style 2 both become italic.
    INT style = format.weight >= 600 ? Gdiplus::FontStyleBold : Gdiplus::FontStyleRegular;
    if (format.style == 1 || format.style == 2)
        style |= Gdiplus::FontStyleItalic;
    const auto size = static_cast<Gdiplus::REAL>(format.fontSize);
    std::unique_ptr<Gdiplus::Font> font = fontFor(format.fontFamily, size, style);
    if (!font)
        return;

    Gdiplus::StringFormat layout;
    // Trailing maps to Far and centre to Center; any other value, unknown ones included, maps to
    // Near. The same mapping serves the horizontal and the vertical alignment.
    auto alignment = [](int32_t value) {
        switch (value) {
        case abi::kAlignTrailing: return Gdiplus::StringAlignmentFar;
        case abi::kAlignCentre: return Gdiplus::StringAlignmentCenter;
        default: return Gdiplus::StringAlignmentNear;
        }
    };
    layout.SetAlignment(alignment(format.textAlignment));
    layout.SetLineAlignment(alignment(format.paragraphAlignment));
    // Glyphs may run outside the box.
    layout.SetFormatFlags(Gdiplus::StringFormatFlagsNoClip);
    // A box without width or height leaves that direction unbounded.
    const double left = bounded(box.left), top = bounded(box.top);
    // A right edge left of the left edge gives width 0: left 10 and right 5 make w = 0.
    const double w = std::max(0.0, bounded(box.right) - left), h = std::max(0.0, bounded(box.bottom) - top);
    const Gdiplus::RectF rect(static_cast<Gdiplus::REAL>(left), static_cast<Gdiplus::REAL>(top),
                              static_cast<Gdiplus::REAL>(w), static_cast<Gdiplus::REAL>(h));
    // The length is passed in UTF-16 code units, so no terminator is needed.
    impl_->graphics->DrawString(reinterpret_cast<const WCHAR*>(text.c_str()), static_cast<INT>(text.size()),
                                font.get(), rect, &layout, b.get());
}

} // namespace pmhost
