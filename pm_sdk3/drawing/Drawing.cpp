/*
 * Implements the drawing wrappers: each method forwards to the host only when its wrapper holds a
 * reference, and each creating method builds an empty wrapper and lets the host fill it through
 * put(). A panel starts from ContextRef, which yields the factory and brushes and does the
 * drawing; FactoryRef yields paths and text formats, and a path's sink receives figures. Once a
 * link in that chain is empty, everything made from it stays empty and its calls do nothing.
 */
#include "Drawing.h"

namespace pmi_gui {

using namespace pmi_gui_api;

void TextFormatRef::setTextAlignment(int32_t alignment)
{
    if (m_ptr)
        m_ptr->setTextAlignment(alignment);
}

void TextFormatRef::setParagraphAlignment(int32_t alignment)
{
    if (m_ptr)
        m_ptr->setParagraphAlignment(alignment);
}

void PathSinkRef::beginFigure(Point startPoint, int32_t figureBegin)
{
    if (m_ptr)
        m_ptr->beginFigure(startPoint, figureBegin);
}

void PathSinkRef::addLine(Point point)
{
    if (m_ptr)
        m_ptr->addLine(point);
}

void PathSinkRef::addArc(const ArcSegment& arc)
{
    // The host gets the address of the caller's arc, which only needs to live for this call.
    if (m_ptr)
        m_ptr->addArc(&arc);
}

void PathSinkRef::endFigure(int32_t figureEnd)
{
    if (m_ptr)
        m_ptr->endFigure(figureEnd);
}

void PathSinkRef::close()
{
    if (m_ptr)
        m_ptr->close();
}

PathSinkRef PathRef::openSink()
{
    PathSinkRef sink;
    if (m_ptr)
        m_ptr->openSink(sink.put());
    return sink;
}

PathRef FactoryRef::createPathGeometry()
{
    PathRef path;
    if (m_ptr)
        m_ptr->createPathGeometry(path.put());
    return path;
}

TextFormatRef FactoryRef::createTextFormat(float fontSize, const std::string& fontFamilyUtf8, int32_t fontWeight,
                                           int32_t fontStyle, int32_t fontStretch)
{
    TextFormatRef textFormat;
    if (m_ptr)
        m_ptr->createTextFormat(fontFamilyUtf8.c_str(), nullptr, fontWeight, fontStyle, fontStretch, fontSize,
                                nullptr, textFormat.put());
    return textFormat;
}

ContextRef::ContextRef(pmi::IMpUnknown* drawingContext)
{
    // The query's result is ignored; only whether the slot was filled matters.
    if (drawingContext)
        m_ptr.queryFrom(drawingContext, pmi::IID_IMpDrawingContext);
}

FactoryRef ContextRef::getFactory()
{
    FactoryRef factory;
    if (m_ptr)
        m_ptr->getFactory(factory.put());
    return factory;
}

SolidBrushRef ContextRef::createSolidColorBrush(Color color)
{
    SolidBrushRef brush;
    if (m_ptr)
        m_ptr->createSolidColorBrush(&color, brush.put());
    return brush;
}

GradientBrushRef ContextRef::createLinearGradientBrush(const GradientStop (&gradientStops)[2], Point startPoint,
                                                       Point endPoint)
{
    GradientBrushRef brush;
    if (!m_ptr)
        return brush;
    BrushProperties brushProperties;
    brushProperties.opacity = 1.0f;
    brushProperties.transform = identity();
    LinearGradientBrushProperties linearGradientBrushProperties{startPoint, endPoint};
    {
        StopCollectionRef gradientStopCollection;
        // The host's result is not checked; if the collection stays empty, null is passed to the
        // brush call.
        m_ptr->createGradientStopCollection(gradientStops, 2, gradientStopCollection.put());
        m_ptr->createLinearGradientBrush(&linearGradientBrushProperties, &brushProperties,
                                         gradientStopCollection.get(), brush.put());
        // The collection's reference is released here; the host keeps what it needs.
    }
    return brush;
}

void ContextRef::fillEllipse(const Ellipse& ellipse, BrushRef brush)
{
    if (m_ptr)
        m_ptr->fillEllipse(&ellipse, brush.get());
}

void ContextRef::fillGeometry(PathRef geometry, BrushRef brush)
{
    if (m_ptr)
        m_ptr->fillGeometry(geometry.get(), brush.get(), nullptr);
}

void ContextRef::drawText(std::string utf8, TextFormatRef textFormat, Rect layoutRect, BrushRef brush,
                          int32_t options)
{
    if (m_ptr)
        m_ptr->drawText(utf8.data(), static_cast<uint32_t>(utf8.size()), textFormat.get(), &layoutRect,
                        brush.get(), options);
}

} // namespace pmi_gui
