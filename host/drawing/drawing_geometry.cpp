/*
 * Turns floats from a panel into values a painting library can take: coordinates clamped to
 * ±kFarthest, colour channels mapped into 0..1, and an arc given by its end point turned into
 * centre form.
 */
#include "drawing/drawing_geometry.h"

#include <algorithm>
#include <cmath>

namespace pmhost::drawing {

double bounded(double v)
{
    return std::clamp(v, -kFarthest, kFarthest);
}

bool finite(std::initializer_list<float> values)
{
    return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

double encodeSrgb(float linear)
{
    const double x = linear;
    // Also catches NaN, which fails every comparison.
    if (!(x > 0.0))
        return 0.0;
    // The threshold is where the linear and power pieces meet; 0.5 gives 1.055 × 0.5^(1/2.4) −
    // 0.055 ≈ 0.735, and 1 gives 1.
    const double s = x > 0.00313066844250063 ? 1.055 * std::pow(x, 1.0 / 2.4) - 0.055 : x * 12.92;
    return std::min(s, 1.0);
}

double unitInterval(float v)
{
    return v > 0.0f ? std::min(static_cast<double>(v), 1.0) : 0.0;
}

ArcPath arcPath(double x1, double y1, const abi::ArcSegment& arc)
{
    ArcPath a;
    const double x2 = bounded(arc.end.x), y2 = bounded(arc.end.y);
    a.endX = x2;
    a.endY = y2;
    if (x1 == x2 && y1 == y2)
        return a;
    double rx = bounded(std::fabs(arc.radii.width)), ry = bounded(std::fabs(arc.radii.height));
    if (rx == 0.0 || ry == 0.0) {
        a.kind = ArcPath::Kind::Line;
        return a;
    }
    const double phi = arc.rotationDegrees * kPi / 180.0;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double dx2 = (x1 - x2) / 2, dy2 = (y1 - y2) / 2;
    const double x1p = cosPhi * dx2 + sinPhi * dy2;
    const double y1p = -sinPhi * dx2 + cosPhi * dy2;
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    // Radii too small for the chord grow by √lambda, leaving num 0 and the centre on the midpoint:
    // (0,0) to (4,0) with radii 1 gives lambda 4, radii 2, centre (2,0).
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    const bool sweep = arc.sweepDirection != 0;
    const bool large = arc.arcSize != 0;
    double coef = den > 0 ? std::sqrt(std::max(0.0, num / den)) : 0.0;
    if (large == sweep)
        coef = -coef;
    const double cxp = coef * rx * y1p / ry;
    const double cyp = -coef * ry * x1p / rx;
    const double theta1 = std::atan2((y1p - cyp) / ry, (x1p - cxp) / rx);
    const double theta2 = std::atan2((-y1p - cyp) / ry, (-x1p - cxp) / rx);
    double delta = theta2 - theta1;
    // delta takes the sweep's sign; above, theta1 is π and theta2 0, so with sweep set −π becomes
    // π.
    if (!sweep && delta > 0)
        delta -= 2 * kPi;
    else if (sweep && delta < 0)
        delta += 2 * kPi;
    a.kind = ArcPath::Kind::Arc;
    a.centreX = cosPhi * cxp - sinPhi * cyp + (x1 + x2) / 2;
    a.centreY = sinPhi * cxp + cosPhi * cyp + (y1 + y2) / 2;
    a.radiusX = rx;
    a.radiusY = ry;
    a.rotation = phi;
    a.start = theta1;
    a.sweep = delta;
    return a;
}

} // namespace pmhost::drawing
