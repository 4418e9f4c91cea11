#pragma once
// The binary contract of drawing: the records panels pass to the host's drawing interfaces,
// the enumeration values they use, and the slots of those interfaces. The host implements the
// interfaces; slots no panel calls are reserved and keep the others at their numbers.
//
// Threads and states: every operation here is [UI; inside render]: drawing objects are created,
// used and released within one render call (threads, states and pointer words: mp_api.h).
// Pointers: every out argument is an empty slot the host fills with a new ref, which the caller
// owns and releases before render returns; record and text pointers are borrowed.

#include <cstddef>
#include <cstdint>

#include "Drawing_color.h"
#include "mp_api_gui.h"

namespace pmi_gui_api {

using pmi_gui::Color;

struct Ellipse {
    Point point;
    float radiusX = 0.0f;
    float radiusY = 0.0f;
};
static_assert(sizeof(Ellipse) == 16 && offsetof(Ellipse, radiusX) == 8 && offsetof(Ellipse, radiusY) == 12);

struct ArcSegment {
    Point point;                // end point
    Size size;                  // radii
    float rotationAngle = 0.0f; // degrees
    int32_t sweepDirection = 0;
    int32_t arcSize = 0;
};
static_assert(sizeof(ArcSegment) == 28 && offsetof(ArcSegment, size) == 8 &&
              offsetof(ArcSegment, rotationAngle) == 16 && offsetof(ArcSegment, sweepDirection) == 20 &&
              offsetof(ArcSegment, arcSize) == 24);

struct GradientStop {
    float position = 0.0f; // 0 to 1 along the gradient
    Color color;
};
static_assert(sizeof(GradientStop) == 20 && offsetof(GradientStop, color) == 4);

// A 3x2 affine transform, stored row by row.
struct Matrix3x2 {
    float m11 = 1.0f, m12 = 0.0f;
    float m21 = 0.0f, m22 = 1.0f;
    float dx = 0.0f, dy = 0.0f;
};
static_assert(sizeof(Matrix3x2) == 24 && offsetof(Matrix3x2, m22) == 12 && offsetof(Matrix3x2, dy) == 20);

inline constexpr Matrix3x2 identity() { return Matrix3x2{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f}; }

struct BrushProperties {
    float opacity = 1.0f;
    Matrix3x2 transform = identity();
};
static_assert(sizeof(BrushProperties) == 28 && offsetof(BrushProperties, transform) == 4);

struct LinearGradientBrushProperties {
    Point startPoint;
    Point endPoint;
};
static_assert(sizeof(LinearGradientBrushProperties) == 16 && offsetof(LinearGradientBrushProperties, endPoint) == 8);

// Enumeration values, 32-bit on the wire.
enum FigureBegin : int32_t { FigureBeginFilled = 0, FigureBeginHollow = 1 };
enum FigureEnd : int32_t { FigureEndOpen = 0, FigureEndClosed = 1 };
enum SweepDirection : int32_t { SweepDirectionCounterClockwise = 0, SweepDirectionClockwise = 1 };
enum ArcSize : int32_t { ArcSizeSmall = 0, ArcSizeLarge = 1 };
enum FontWeight : int32_t { FontWeightNormal = 400, FontWeightBold = 700 };
enum FontStyle : int32_t { FontStyleNormal = 0, FontStyleOblique = 1, FontStyleItalic = 2 };
enum FontStretch : int32_t { FontStretchNormal = 5 };
enum TextAlignment : int32_t { TextAlignmentLeading = 0, TextAlignmentTrailing = 1, TextAlignmentCenter = 2 };
enum ParagraphAlignment : int32_t { ParagraphAlignmentNear = 0, ParagraphAlignmentFar = 1, ParagraphAlignmentCenter = 2 };
enum DrawTextOptions : int32_t { DrawTextOptionsNone = 0 };

// Brushes and gradient-stop collections are only passed on.
class IMpDrawingBrush : public IMpUnknown {};
class IMpDrawingStopCollection : public IMpUnknown {};

// Slots 3-4.
class IMpDrawingTextFormat : public IMpUnknown {
public:
    virtual int32_t setTextAlignment(int32_t alignment) = 0;      // along the lines
    virtual int32_t setParagraphAlignment(int32_t alignment) = 0; // across the lines
};

// A figure: beginFigure, any number of addLine and addArc, endFigure; close finishes the sink.
class IMpDrawingPathSink : public IMpUnknown {
public:
    virtual int32_t beginFigure(Point startPoint, int32_t figureBegin) = 0; // slot 3
    virtual int32_t reservedSlot4() = 0;
    virtual int32_t reservedSlot5() = 0;
    virtual int32_t endFigure(int32_t figureEnd) = 0;                       // slot 6
    virtual int32_t close() = 0;                                            // slot 7
    virtual int32_t addLine(Point point) = 0;                               // slot 8
    virtual int32_t reservedSlot9() = 0;
    virtual int32_t reservedSlot10() = 0;
    virtual int32_t reservedSlot11() = 0;
    virtual int32_t addArc(const ArcSegment* arc) = 0;                      // slot 12
};

class IMpDrawingPath : public IMpUnknown {
public:
    virtual int32_t reservedSlot3() = 0;
    virtual int32_t openSink(IMpDrawingPathSink** returnSink) = 0; // slot 4
};

class IMpDrawingFactory : public IMpUnknown {
public:
    virtual int32_t createPathGeometry(IMpDrawingPath** returnPath) = 0; // slot 3
    // slot 4: `fontFamily` is UTF-8, zero-terminated; the two pointer arguments are always null.
    virtual int32_t createTextFormat(const char* fontFamily, IMpUnknown* fontCollection, int32_t fontWeight,
                                     int32_t fontStyle, int32_t fontStretch, float fontSize,
                                     const char* localeName, IMpDrawingTextFormat** returnTextFormat) = 0;
};

// {A1D9751D-0C43-4F57-8958-E0BCE359B2FD}
inline constexpr pmi::MpGuid IID_IMpDrawingContext{0xA1D9751D, 0x0C43, 0x4F57, {0x89, 0x58, 0xE0, 0xBC, 0xE3, 0x59, 0xB2, 0xFD}};
// The drawing target handed to render, reached by queryInterface with IID_IMpDrawingContext.
class IMpDrawingContext : public IMpUnknown {
public:
    virtual int32_t getFactory(IMpDrawingFactory** returnFactory) = 0; // slot 3
    virtual int32_t reservedSlot4() = 0;
    virtual int32_t createSolidColorBrush(const Color* color, IMpDrawingBrush** returnBrush) = 0; // slot 5
    virtual int32_t createGradientStopCollection(const GradientStop* gradientStops, uint32_t gradientStopsCount,
                                                 IMpDrawingStopCollection** returnCollection) = 0; // slot 6
    virtual int32_t createLinearGradientBrush(const LinearGradientBrushProperties* linearGradientBrushProperties,
                                              const BrushProperties* brushProperties,
                                              IMpDrawingStopCollection* gradientStopCollection,
                                              IMpDrawingBrush** returnBrush) = 0; // slot 7
    virtual int32_t reservedSlot8() = 0;
    virtual int32_t reservedSlot9() = 0;
    virtual int32_t reservedSlot10() = 0;
    virtual int32_t reservedSlot11() = 0;
    virtual int32_t reservedSlot12() = 0;
    virtual int32_t reservedSlot13() = 0;
    virtual int32_t reservedSlot14() = 0;
    virtual int32_t fillEllipse(const Ellipse* ellipse, IMpDrawingBrush* brush) = 0; // slot 15
    virtual int32_t reservedSlot16() = 0;
    // slot 17: `opacityBrush` is always null.
    virtual int32_t fillGeometry(IMpDrawingPath* geometry, IMpDrawingBrush* brush, IMpDrawingBrush* opacityBrush) = 0;
    virtual int32_t reservedSlot18() = 0;
    // slot 19: `utf8` holds `length` bytes, no terminator needed; `layoutRect` is the text's box.
    virtual int32_t drawText(const char* utf8, uint32_t length, IMpDrawingTextFormat* textFormat,
                             const Rect* layoutRect, IMpDrawingBrush* brush, int32_t options) = 0;
};

} // namespace pmi_gui_api

namespace pmi {
// Every identifier is also a name of the core namespace, beside those of mp_api.h.
using pmi_gui_api::IID_IMpDrawingContext;
} // namespace pmi
