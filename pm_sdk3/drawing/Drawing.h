#pragma once
// The drawing layer: colours (Drawing_color.h), the host's drawing interfaces (Drawing_api.h)
// and the wrappers a panel draws through inside render. Each wrapper holds at most one
// reference to one host object and releases it when it goes out of scope.
//
// Every operation on an empty wrapper does nothing and yields empty wrappers, so a render
// whose context does not answer for IMpDrawingContext, or whose host leaves a created object
// empty, simply draws nothing. Results of the host's drawing calls are not examined.

#include <string>

#include "Drawing_api.h"
#include "Drawing_color.h"
#include "mp_owning_ref.h"

namespace pmi_gui {

using pmi_gui_api::ArcSegment;
using pmi_gui_api::Ellipse;
using pmi_gui_api::GradientStop;
using pmi_gui_api::Point;
using pmi_gui_api::Rect;
using pmi_gui_api::Size;

template <typename T>
class DrawingRef {
public:
    DrawingRef() = default;
    // Copies take a reference of their own; both then hold one.
    DrawingRef(const DrawingRef&) = default;
    DrawingRef& operator=(const DrawingRef&) = default;

    // The held pointer, count untouched: what the drawing calls pass to the host.
    T* get() const { return m_ptr.get(); }
    // The reference slot a host call fills. Only for an empty wrapper.
    T** put()
    {
        MP_ASSERT(!m_ptr);
        return m_ptr.put();
    }
    bool isNull() const { return !m_ptr; }
    explicit operator bool() const { return static_cast<bool>(m_ptr); }

protected:
    pmi_sdk::OwningRef<T> m_ptr;
};

using BrushRef = DrawingRef<pmi_gui_api::IMpDrawingBrush>;
using SolidBrushRef = BrushRef;
using GradientBrushRef = BrushRef;
using StopCollectionRef = DrawingRef<pmi_gui_api::IMpDrawingStopCollection>;

class TextFormatRef : public DrawingRef<pmi_gui_api::IMpDrawingTextFormat> {
public:
    void setTextAlignment(int32_t alignment);
    void setParagraphAlignment(int32_t alignment);
};

class PathSinkRef : public DrawingRef<pmi_gui_api::IMpDrawingPathSink> {
public:
    void beginFigure(Point startPoint, int32_t figureBegin = pmi_gui_api::FigureBeginFilled);
    void addLine(Point point);
    void addArc(const ArcSegment& arc);
    void endFigure(int32_t figureEnd = pmi_gui_api::FigureEndClosed);
    void close();
};

class PathRef : public DrawingRef<pmi_gui_api::IMpDrawingPath> {
public:
    PathSinkRef openSink();
};

class FactoryRef : public DrawingRef<pmi_gui_api::IMpDrawingFactory> {
public:
    PathRef createPathGeometry();
    // Arguments in this order; the host receives them in its own order.
    TextFormatRef createTextFormat(float fontSize, const std::string& fontFamilyUtf8 = {},
                                   int32_t fontWeight = pmi_gui_api::FontWeightNormal,
                                   int32_t fontStyle = pmi_gui_api::FontStyleNormal,
                                   int32_t fontStretch = pmi_gui_api::FontStretchNormal);
};

class ContextRef : public DrawingRef<pmi_gui_api::IMpDrawingContext> {
public:
    ContextRef() = default;
    // Asks the object handed to render for IMpDrawingContext; empty when it does not answer.
    explicit ContextRef(pmi::IMpUnknown* drawingContext);

    FactoryRef getFactory();
    SolidBrushRef createSolidColorBrush(Color color);
    // Two stops, from `startPoint` to `endPoint`, opacity 1, identity transform.
    GradientBrushRef createLinearGradientBrush(const GradientStop (&gradientStops)[2], Point startPoint,
                                               Point endPoint);

    // Wrapper arguments are copies: each holds a reference of its own for the call's duration.
    void fillEllipse(const Ellipse& ellipse, BrushRef brush);
    void fillGeometry(PathRef geometry, BrushRef brush);
    void drawText(std::string utf8, TextFormatRef textFormat, Rect layoutRect, BrushRef brush,
                  int32_t options = pmi_gui_api::DrawTextOptionsNone);
};

} // namespace pmi_gui
