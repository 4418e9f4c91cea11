#pragma once
// A drawing context that records what a panel draws: every call, with its arguments, as one
// line of a log, and every object it creates (factories, brushes, gradient-stop collections,
// text formats, paths and their sinks) with what was given to it. Objects are counted, so a
// test can assert that everything a render created was released by its end. The rendering
// context (cairo_context.h) paints the same calls onto an image.
//
// Threads: a context and the objects it creates are used on one thread, the thread that calls
// the panel's render. Ownership: the context belongs to its creator; the references a panel
// takes on it are counted but never delete it. Created objects belong to their references and
// are deleted by their last release, even after the context is gone; what was recorded of
// them stays with the context.

#include <memory>
#include <string>
#include <vector>

#include "abi/drawing.h"

namespace pmhost {

enum class DrawingObjectKind { Factory, SolidBrush, GradientBrush, StopCollection, TextFormat, Path, PathSink };

struct PathSegmentRecord {
    bool arc = false;
    abi::Point point{};         // a line's end point
    abi::ArcSegment arcSegment{}; // an arc
};

struct PathFigureRecord {
    abi::Point start{};
    int32_t figureBegin = 0;
    std::vector<PathSegmentRecord> segments;
    bool ended = false;
    int32_t figureEnd = 0;
};

// What the context keeps of one object it created; kept after the object is gone.
struct DrawingObjectRecord {
    int id = 0;
    DrawingObjectKind kind = DrawingObjectKind::Factory;
    int32_t references = 1; // 0 once destroyed

    // Solid brushes.
    abi::Color color{};
    // Gradient-stop collections and gradient brushes (copied from the collection).
    std::vector<abi::GradientStop> stops;
    // Gradient brushes.
    abi::LinearGradientBrushProperties line{};
    abi::BrushProperties properties{};
    // Text formats.
    std::string fontFamily;
    int32_t weight = 0;
    int32_t style = 0;
    int32_t stretch = 0;
    float fontSize = 0.0f;
    int32_t textAlignment = 0;
    int32_t paragraphAlignment = 0;
    // Paths; a sink writes into the path it was opened on (pathId).
    std::vector<PathFigureRecord> figures;
    bool sinkOpened = false;
    bool sinkClosed = false;
    int pathId = 0;

    bool alive() const { return references > 0; }
};

// One call a panel made, or the destruction of an object.
struct DrawCall {
    std::string op;                  // "fillEllipse", "addArc", "released", ...
    std::string line;                // the whole call, e.g. "fillEllipse((50 30) 26.4 26.4, brush#2)"
    std::vector<int> objects;        // objects passed (0: null or not one of ours), then the one created
    std::vector<int32_t> references; // each one's count during the call
};

namespace detail {
struct DrawingState;
}

class CallLoggingContext : public abi::IMpDrawingContext {
public:
    CallLoggingContext();
    virtual ~CallLoggingContext();
    CallLoggingContext(const CallLoggingContext&) = delete;
    CallLoggingContext& operator=(const CallLoggingContext&) = delete;

    // The object handed to a panel's render.
    abi::IMpUnknown* object() { return this; }

    // A context that does not answer queryInterface for IMpDrawingContext, or that leaves every
    // creating call's out-reference empty (result -1): for tests of panels facing such a host.
    void setAnswersDrawingContext(bool answers);
    void setCreatesObjects(bool creates);

    const std::vector<DrawCall>& calls() const;
    std::vector<std::string> lines() const;
    void clearLog();

    // Objects created and not yet destroyed, and all ever created.
    int liveObjects() const;
    int createdObjects() const;
    // References the panel holds on the context itself.
    int32_t contextReferences() const { return references_; }
    // The record of object `id` (1, 2, ... in creation order); null for an unknown id.
    const DrawingObjectRecord* object(int id) const;

    // IMpUnknown: answers IMpDrawingContext and IMpUnknown with the context.
    int32_t queryInterface(const abi::Guid& iid, void** out) override;
    int32_t addRef() override { return ++references_; }
    int32_t release() override { return --references_; }

    // IMpDrawingContext
    int32_t getFactory(abi::IMpDrawingFactory** returnFactory) override;
    int32_t createSolidColorBrush(const abi::Color* color, abi::IMpDrawingBrush** returnBrush) override;
    int32_t createGradientStopCollection(const abi::GradientStop* stops, uint32_t count,
                                         abi::IMpDrawingStopCollection** returnCollection) override;
    int32_t createLinearGradientBrush(const abi::LinearGradientBrushProperties* line,
                                      const abi::BrushProperties* properties, abi::IMpDrawingStopCollection* stops,
                                      abi::IMpDrawingBrush** returnBrush) override;
    int32_t fillEllipse(const abi::Ellipse* ellipse, abi::IMpDrawingBrush* brush) override;
    int32_t fillGeometry(abi::IMpDrawingPath* path, abi::IMpDrawingBrush* brush,
                         abi::IMpDrawingBrush* opacityBrush) override;
    int32_t drawText(const char* utf8, uint32_t length, abi::IMpDrawingTextFormat* format, const abi::Rect* layoutRect,
                     abi::IMpDrawingBrush* brush, int32_t options) override;
    int32_t unusedSlot4() override { return unusedSlot(4); }
    int32_t unusedSlot8() override { return unusedSlot(8); }
    int32_t unusedSlot9() override { return unusedSlot(9); }
    int32_t unusedSlot10() override { return unusedSlot(10); }
    int32_t unusedSlot11() override { return unusedSlot(11); }
    int32_t unusedSlot12() override { return unusedSlot(12); }
    int32_t unusedSlot13() override { return unusedSlot(13); }
    int32_t unusedSlot14() override { return unusedSlot(14); }
    int32_t unusedSlot16() override { return unusedSlot(16); }
    int32_t unusedSlot18() override { return unusedSlot(18); }

protected:
    // Painting, for a context that renders: called after the call was recorded, with the
    // records of valid, living objects only.
    virtual void paintEllipse(const abi::Ellipse& ellipse, const DrawingObjectRecord& brush);
    virtual void paintGeometry(const DrawingObjectRecord& path, const DrawingObjectRecord& brush);
    virtual void paintText(const std::string& utf8, const DrawingObjectRecord& format, const abi::Rect& layoutRect,
                           const DrawingObjectRecord& brush);

private:
    int32_t unusedSlot(int slot);

    std::shared_ptr<detail::DrawingState> state_;
    int32_t references_ = 0;
    bool answersContext_ = true;
};

} // namespace pmhost
