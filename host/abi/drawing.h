/*
 * Declares the value records panels hand to the drawing context, and the context, factory, path,
 * sink, text-format and brush interfaces the host implements for them. A panel gets a factory from
 * the context and makes path geometries and text formats through it. It fills a path that was
 * built through the sink openSink returns, and it draws with brushes and stop collections the
 * context creates. The records are checked by size and offset because they cross the boundary byte
 * for byte.
 */
#pragma once
// The host's view of drawing: the records panels pass, and the drawing interfaces the host
// implements. Slots panels never call are the host's own (unused here) and keep the others at
// their numbers.

#include <cstddef>
#include <cstdint>

#include "abi/gui.h"

namespace pmhost::abi {

inline constexpr Guid kIMpDrawingContext = guid("{A1D9751D-0C43-4F57-8958-E0BCE359B2FD}");

// Linear-light red, green, blue and alpha.
struct Color {
    float r;
    float g;
    float b;
    float a;
};
struct Ellipse {
    Point centre;
    float radiusX;
    float radiusY;
};
struct ArcSegment {
    Point end;
    Size radii;
    float rotationDegrees;
    int32_t sweepDirection; // 1 clockwise (y down), 0 counter-clockwise
    int32_t arcSize;        // 0 small, 1 large
};
struct GradientStop {
    float position;
    Color color;
};
struct Matrix3x2 {
    float m11, m12, m21, m22, dx, dy;
};
struct BrushProperties {
    float opacity;
    Matrix3x2 transform;
};
struct LinearGradientBrushProperties {
    Point start;
    Point end;
};
// ArcSegment is end (8 bytes) and radii (8 bytes), then rotationDegrees at 16, sweepDirection at
// 20 and arcSize at 24, which makes 28 bytes in all.
static_assert(sizeof(Color) == 16 && sizeof(Ellipse) == 16 && sizeof(ArcSegment) == 28);
static_assert(offsetof(ArcSegment, rotationDegrees) == 16 && offsetof(ArcSegment, arcSize) == 24);
// A stop is a 4-byte position followed by a 16-byte Color, and BrushProperties is a 4-byte opacity
// followed by the 24-byte matrix; neither has padding.
static_assert(sizeof(GradientStop) == 20 && offsetof(GradientStop, color) == 4);
static_assert(sizeof(Matrix3x2) == 24 && sizeof(BrushProperties) == 28 && offsetof(BrushProperties, transform) == 4);
static_assert(sizeof(LinearGradientBrushProperties) == 16);

// These are the values for beginFigure's figureBegin; the next pair are for endFigure and the last
// three for the text and paragraph alignment setters, so the same number means different things
// depending on the parameter.
inline constexpr int32_t kFigureFilled = 0;
inline constexpr int32_t kFigureHollow = 1;
inline constexpr int32_t kFigureOpen = 0;
inline constexpr int32_t kFigureClosed = 1;
inline constexpr int32_t kAlignLeading = 0;
inline constexpr int32_t kAlignTrailing = 1;
inline constexpr int32_t kAlignCentre = 2;

// Brushes and stop collections carry no methods of their own: a panel only gets them from the
// context and passes them back to it.
class IMpDrawingBrush : public IMpUnknown {};
class IMpDrawingStopCollection : public IMpUnknown {};

class IMpDrawingTextFormat : public IMpUnknown {
public:
    virtual int32_t setTextAlignment(int32_t alignment) = 0;      // 3, along the lines
    virtual int32_t setParagraphAlignment(int32_t alignment) = 0; // 4, across the lines
};

class IMpDrawingPathSink : public IMpUnknown {
public:
    virtual int32_t beginFigure(Point start, int32_t figureBegin) = 0; // 3
    // These slots hold their vtable positions so that addLine stays at 8 and addArc at 12;
    // removing one would shift every later call onto the wrong method.
    virtual int32_t unusedSlot4() = 0;
    virtual int32_t unusedSlot5() = 0;
    virtual int32_t endFigure(int32_t figureEnd) = 0;                  // 6
    virtual int32_t close() = 0;                                       // 7
    virtual int32_t addLine(Point point) = 0;                          // 8
    virtual int32_t unusedSlot9() = 0;
    virtual int32_t unusedSlot10() = 0;
    virtual int32_t unusedSlot11() = 0;
    virtual int32_t addArc(const ArcSegment* arc) = 0;                 // 12
};

class IMpDrawingPath : public IMpUnknown {
public:
    virtual int32_t unusedSlot3() = 0;
    virtual int32_t openSink(IMpDrawingPathSink** returnSink) = 0; // 4
};

class IMpDrawingFactory : public IMpUnknown {
public:
    virtual int32_t createPathGeometry(IMpDrawingPath** returnPath) = 0; // 3
    virtual int32_t createTextFormat(const char* fontFamily, IMpUnknown* fontCollection, int32_t weight,
                                     int32_t style, int32_t stretch, float size, const char* locale,
                                     IMpDrawingTextFormat** returnFormat) = 0; // 4
};

class IMpDrawingContext : public IMpUnknown {
public:
    // The trailing numbers are vtable slots, counting the three IMpUnknown slots as 0 to 2.
    virtual int32_t getFactory(IMpDrawingFactory** returnFactory) = 0;                          // 3
    virtual int32_t unusedSlot4() = 0;                                                          // 4
    virtual int32_t createSolidColorBrush(const Color* color, IMpDrawingBrush** returnBrush) = 0; // 5
    virtual int32_t createGradientStopCollection(const GradientStop* stops, uint32_t count,
                                                 IMpDrawingStopCollection** returnCollection) = 0; // 6
    virtual int32_t createLinearGradientBrush(const LinearGradientBrushProperties* line,
                                              const BrushProperties* properties,
                                              IMpDrawingStopCollection* stops,
                                              IMpDrawingBrush** returnBrush) = 0;                 // 7
    virtual int32_t unusedSlot8() = 0;
    virtual int32_t unusedSlot9() = 0;
    virtual int32_t unusedSlot10() = 0;
    virtual int32_t unusedSlot11() = 0;
    virtual int32_t unusedSlot12() = 0;
    virtual int32_t unusedSlot13() = 0;
    virtual int32_t unusedSlot14() = 0;
    virtual int32_t fillEllipse(const Ellipse* ellipse, IMpDrawingBrush* brush) = 0;            // 15
    virtual int32_t unusedSlot16() = 0;
    virtual int32_t fillGeometry(IMpDrawingPath* path, IMpDrawingBrush* brush,
                                 IMpDrawingBrush* opacityBrush) = 0;                            // 17
    virtual int32_t unusedSlot18() = 0;
    // Text goes as UTF-8 bytes counted by length.
    virtual int32_t drawText(const char* utf8, uint32_t length, IMpDrawingTextFormat* format,
                             const Rect* layoutRect, IMpDrawingBrush* brush, int32_t options) = 0; // 19
};

} // namespace pmhost::abi
