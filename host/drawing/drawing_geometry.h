#pragma once
// What the painting contexts (Cairo on Linux, GDI+ on Windows) share: colours from linear light
// to sRGB, coordinates kept within reach, and an elliptical arc of a path turned into a centre,
// radii and angles.
//
// Plain functions of their arguments; any thread.

#include <initializer_list>

#include "abi/drawing.h"

namespace pmhost::drawing {

inline constexpr double kPi = 3.14159265358979323846;

// Geometry is kept within this many pixels of the origin, 64 times the largest image. Painting
// libraries hold coordinates in fixed point or cut curves into segments by their size: a circle a
// panel scaled to 1e30 would take minutes. A shape reaching further is drawn as if it ended here,
// which no image can tell apart from the real one unless its edge runs through the image at a
// distance beyond this from the origin.
inline constexpr double kFarthest = 1048576.0;

double bounded(double v);
bool finite(std::initializer_list<float> values);

// Linear light to an sRGB component in 0..1; NaN gives 0.
double encodeSrgb(float linear);
// A value clamped to 0..1; NaN gives 0.
double unitInterval(float v);

// An elliptical arc from (x1, y1), as an SVG path's arc: the centre is found from the end
// points, and radii that are too small grow until the arc fits. The ellipse, rotated by
// `rotation` radians, runs from angle `start` through `sweep` radians (positive: clockwise with
// the y axis pointing down) in its own unit-circle parameter.
struct ArcPath {
    enum class Kind { None, Line, Arc };
    Kind kind = Kind::None; // None: the end is the start; Line: a radius is 0
    double endX = 0, endY = 0;
    double centreX = 0, centreY = 0;
    double radiusX = 0, radiusY = 0;
    double rotation = 0;
    double start = 0;
    double sweep = 0;
};
ArcPath arcPath(double x1, double y1, const abi::ArcSegment& arc);

} // namespace pmhost::drawing
