/*
 * Each creation slot goes through hand(), which gives out the one member object of that kind,
 * counts a call and takes a reference on the context. Each member object is a Part that passes
 * addRef and release to the context, so a single counter holds every reference, whichever object
 * it was taken on. Drawing slots and the setters on the text format and path sink only count a
 * call. Because the same objects are given out every time, a render can create as many brushes,
 * paths and formats as it likes without the context allocating anything.
 */
#pragma once
// A drawing context that keeps no record and allocates nothing: one object of each kind,
// handed out again and again, counting the references taken on it. For proving, with the
// host's allocation counter, that a panel's render allocates nothing: every allocation
// counted during a render is the panel's.

#include "abi/drawing.h"

namespace pmtest {

class SilentDrawingContext : public pmhost::abi::IMpDrawingContext {
    using Guid = pmhost::abi::Guid;
    using IMpUnknown = pmhost::abi::IMpUnknown;

public:
    SilentDrawingContext() = default;
    SilentDrawingContext(const SilentDrawingContext&) = delete;
    SilentDrawingContext& operator=(const SilentDrawingContext&) = delete;

    // Gives out the context without taking a reference, so references() counts only what is taken
    // through queryInterface and the creation slots.
    IMpUnknown* object() { return this; }
    // References held on the context and its objects.
    int32_t references() const { return references_; }
    // Calls of the drawing slots the panels use (creations and drawing alike).
    int calls() const { return calls_; }

    // The context answers both the drawing-context and the unknown IIDs with itself and takes a
    // reference. Any other IID sets `out` to null and is refused.
    int32_t queryInterface(const Guid& iid, void** out) override
    {
        if (iid == pmhost::abi::kIMpDrawingContext || iid == pmhost::abi::kIMpUnknown) {
            *out = this;
            addRef();
            return pmhost::abi::kOk;
        }
        *out = nullptr;
        return pmhost::abi::kNotSupported;
    }
    // Reaching zero frees nothing: the context is an ordinary object owned by the test, and
    // release only lowers the count, which may even go below zero.
    int32_t addRef() override { return ++references_; }
    int32_t release() override { return --references_; }

    int32_t getFactory(pmhost::abi::IMpDrawingFactory** out) override { return hand(factory_, out); }
    int32_t createSolidColorBrush(const pmhost::abi::Color*, pmhost::abi::IMpDrawingBrush** out) override
    {
        return hand(brush_, out);
    }
    int32_t createGradientStopCollection(const pmhost::abi::GradientStop*, uint32_t,
                                         pmhost::abi::IMpDrawingStopCollection** out) override
    {
        return hand(stops_, out);
    }
    int32_t createLinearGradientBrush(const pmhost::abi::LinearGradientBrushProperties*,
                                      const pmhost::abi::BrushProperties*, pmhost::abi::IMpDrawingStopCollection*,
                                      pmhost::abi::IMpDrawingBrush** out) override
    {
        return hand(brush_, out);
    }
    int32_t fillEllipse(const pmhost::abi::Ellipse*, pmhost::abi::IMpDrawingBrush*) override { return call(); }
    int32_t fillGeometry(pmhost::abi::IMpDrawingPath*, pmhost::abi::IMpDrawingBrush*,
                         pmhost::abi::IMpDrawingBrush*) override
    {
        return call();
    }
    int32_t drawText(const char*, uint32_t, pmhost::abi::IMpDrawingTextFormat*, const pmhost::abi::Rect*,
                     pmhost::abi::IMpDrawingBrush*, int32_t) override
    {
        return call();
    }
    // Slots the panels do not use fail and do not count as calls, so calls() shows only the slots
    // listed above.
    int32_t unusedSlot4() override { return pmhost::abi::kFail; }
    int32_t unusedSlot8() override { return pmhost::abi::kFail; }
    int32_t unusedSlot9() override { return pmhost::abi::kFail; }
    int32_t unusedSlot10() override { return pmhost::abi::kFail; }
    int32_t unusedSlot11() override { return pmhost::abi::kFail; }
    int32_t unusedSlot12() override { return pmhost::abi::kFail; }
    int32_t unusedSlot13() override { return pmhost::abi::kFail; }
    int32_t unusedSlot14() override { return pmhost::abi::kFail; }
    int32_t unusedSlot16() override { return pmhost::abi::kFail; }
    int32_t unusedSlot18() override { return pmhost::abi::kFail; }

private:
    // The objects share the context's reference count.
    template <typename Interface>
    class Part : public Interface {
    public:
        explicit Part(SilentDrawingContext& owner) : owner_(owner) {}
        // A part answers no interface at all, not even the unknown one, so an object can be
        // reached only through the slot that handed it out.
        int32_t queryInterface(const Guid&, void** out) override
        {
            *out = nullptr;
            return pmhost::abi::kNotSupported;
        }
        // Taking a brush and a path and then releasing both brings references() back to where it
        // started, the same as if the references had been taken on the context.
        int32_t addRef() override { return owner_.addRef(); }
        int32_t release() override { return owner_.release(); }

    protected:
        SilentDrawingContext& owner_;
    };
    class Brush : public Part<pmhost::abi::IMpDrawingBrush> {
        using Part::Part;
    };
    class Stops : public Part<pmhost::abi::IMpDrawingStopCollection> {
        using Part::Part;
    };
    class Format : public Part<pmhost::abi::IMpDrawingTextFormat> {
    public:
        using Part::Part;
        // Setting an alignment changes nothing and is only counted.
        int32_t setTextAlignment(int32_t) override { return owner_.call(); }
        int32_t setParagraphAlignment(int32_t) override { return owner_.call(); }
    };
    class Sink : public Part<pmhost::abi::IMpDrawingPathSink> {
    public:
        using Part::Part;
        int32_t beginFigure(pmhost::abi::Point, int32_t) override { return owner_.call(); }
        int32_t endFigure(int32_t) override { return owner_.call(); }
        int32_t close() override { return owner_.call(); }
        int32_t addLine(pmhost::abi::Point) override { return owner_.call(); }
        int32_t addArc(const pmhost::abi::ArcSegment*) override { return owner_.call(); }
        int32_t unusedSlot4() override { return pmhost::abi::kFail; }
        int32_t unusedSlot5() override { return pmhost::abi::kFail; }
        int32_t unusedSlot9() override { return pmhost::abi::kFail; }
        int32_t unusedSlot10() override { return pmhost::abi::kFail; }
        int32_t unusedSlot11() override { return pmhost::abi::kFail; }
    };
    class Path : public Part<pmhost::abi::IMpDrawingPath> {
    public:
        using Part::Part;
        int32_t unusedSlot3() override { return pmhost::abi::kFail; }
        // Opening a sink on any path gives the same shared sink, and opening it counts as a call.
        int32_t openSink(pmhost::abi::IMpDrawingPathSink** out) override { return owner_.hand(owner_.sink_, out); }
    };
    class Factory : public Part<pmhost::abi::IMpDrawingFactory> {
    public:
        using Part::Part;
        int32_t createPathGeometry(pmhost::abi::IMpDrawingPath** out) override { return owner_.hand(owner_.path_, out); }
        int32_t createTextFormat(const char*, IMpUnknown*, int32_t, int32_t, int32_t, float, const char*,
                                 pmhost::abi::IMpDrawingTextFormat** out) override
        {
            return owner_.hand(owner_.format_, out);
        }
    };

    // For example, two calls of createSolidColorBrush return the same brush pointer, raise calls()
    // by 2 and raise references() by 2.
    template <typename Object, typename Interface>
    int32_t hand(Object& object, Interface** out)
    {
        ++calls_;
        *out = &object;
        addRef();
        return pmhost::abi::kOk;
    }
    int32_t call()
    {
        ++calls_;
        return pmhost::abi::kOk;
    }

    // Declared before the parts, so both counters exist before any part is built. A part's
    // constructor only stores the owner reference and touches neither counter.
    int32_t references_ = 0;
    int calls_ = 0;
    // The factory and the other parts take *this while the context is still being built, which is
    // fine because they only keep the reference. They are never copied, since the context itself
    // cannot be copied.
    Factory factory_{*this};
    Brush brush_{*this};
    Stops stops_{*this};
    Format format_{*this};
    Path path_{*this};
    Sink sink_{*this};
};

} // namespace pmtest
