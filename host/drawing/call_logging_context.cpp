/*
 * Records every drawing call a panel makes as one text line, and keeps a record of each object it
 * hands out. The context and all its objects share one DrawingState through a shared_ptr: calls go
 * into its log, records into a deque indexed by id, and the live map turns an interface pointer a
 * panel passes back into its record. Each call builds an Entry, adds its arguments, then finishes
 * it, which appends the line. Pointer arguments are looked up with find, so released or foreign
 * pointers log as "unknown" and the call fails. Painting hooks run only after a call was logged
 * and its arguments checked.
 */
#include "drawing/call_logging_context.h"

#include <charconv>
#include <deque>
#include <unordered_map>

namespace pmhost {

namespace detail {

// Shared by the context and every object it created, so objects that outlive the context
// still have somewhere to record their calls.
struct DrawingState {
    std::vector<DrawCall> calls;
    std::deque<DrawingObjectRecord> records; // stable addresses; index = id - 1
    std::unordered_map<const void*, int> live; // the interface pointer handed out -> id
    // Read at each creating call, including those of objects created earlier, so switching it off
    // also makes an existing path's openSink fail.
    bool createsObjects = true;

    DrawingObjectRecord& create(DrawingObjectKind kind, const void* pointer)
    {
        // emplace_back on a deque leaves earlier records where they are, which the record_ pointer
        // in every object relies on; the id is the new size, so the first object is 1 and
        // records[id - 1] finds it.
        DrawingObjectRecord& r = records.emplace_back();
        r.id = static_cast<int>(records.size());
        r.kind = kind;
        // A released object was erased from live, so a new object at the same address simply takes
        // the entry.
        live[pointer] = r.id;
        return r;
    }

    // The record of a living object of ours behind `pointer`, of one of the kinds accepted.
    DrawingObjectRecord* find(const void* pointer, std::initializer_list<DrawingObjectKind> kinds)
    {
        // A null pointer is never looked up, so it yields null just like a pointer that was never
        // handed out.
        auto it = pointer ? live.find(pointer) : live.end();
        if (it == live.end())
            return nullptr;
        DrawingObjectRecord& r = records[static_cast<size_t>(it->second - 1)];
        // A living object of another kind, such as a text format passed as a brush, also gives
        // null.
        for (DrawingObjectKind k : kinds)
            if (r.kind == k)
                return &r;
        return nullptr;
    }
};

} // namespace detail

namespace {

using detail::DrawingState;

// std::to_chars without a format gives the shortest text that reads back as the same float, e.g.
// 26.4f gives "26.4"; 32 bytes hold any float this way.
std::string number(float v)
{
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
    return std::string(buffer, result.ptr);
}

// Appends its arguments into one string (GCC 12 warns falsely about "literal" + string).
template <typename... Parts>
std::string cat(const Parts&... parts)
{
    std::string out;
    (out.append(parts), ...);
    return out;
}

std::string point(const abi::Point& p)
{
    return cat("(", number(p.x), " ", number(p.y), ")");
}

std::string rect(const abi::Rect& r)
{
    return cat("(", number(r.left), " ", number(r.top), " ", number(r.right), " ", number(r.bottom), ")");
}

std::string color(const abi::Color& c)
{
    return cat("(", number(c.r), " ", number(c.g), " ", number(c.b), " ", number(c.a), ")");
}

const char* kindName(DrawingObjectKind kind)
{
    switch (kind) {
    case DrawingObjectKind::Factory: return "factory";
    case DrawingObjectKind::SolidBrush:
    case DrawingObjectKind::GradientBrush: return "brush";
    case DrawingObjectKind::StopCollection: return "stops";
    case DrawingObjectKind::TextFormat: return "format";
    case DrawingObjectKind::Path: return "path";
    case DrawingObjectKind::PathSink: return "sink";
    }
    return "object";
}

std::string name(const DrawingObjectRecord& r)
{
    return cat(kindName(r.kind), "#", std::to_string(r.id));
}

// The text as written in the log: printable ASCII as it is, other bytes as \xNN.
std::string quoted(const char* bytes, size_t length)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    // Quote and backslash are escaped too, so a line stays unambiguous: the bytes a"b become
    // "a\x22b", and a newline becomes \x0A.
    for (size_t i = 0; i < length; ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\') {
            out.push_back(static_cast<char>(b));
        } else {
            out += "\\x";
            out.push_back(hex[b >> 4]);
            out.push_back(hex[b & 0xF]);
        }
    }
    return out + "\"";
}

// Builds one log entry.
class Entry {
public:
    // The line is built in place, with room for a typical call, so that recording a call
    // costs few allocations.
    Entry(DrawingState& state, const std::string& owner, std::string op) : state_(state)
    {
        call_.op = std::move(op);
        call_.line.reserve(96);
        if (!owner.empty())
            call_.line.append(owner).append(".");
        // With owner "brush#2" and op "x" the line starts "brush#2.x("; an empty owner, used for
        // the context's own calls, leaves just "x(".
        call_.line.append(call_.op).append("(");
    }
    Entry& arg(const std::string& text)
    {
        if (!first_)
            call_.line.append(", ");
        call_.line.append(text);
        first_ = false;
        return *this;
    }
    // An object argument: its name, or "null", or "unknown" for a pointer that is not a living
    // object of the kind expected.
    Entry& object(const void* pointer, const DrawingObjectRecord* r)
    {
        // Null or unknown pointers record id 0 and count 0, so objects and references stay the
        // same length and in argument order.
        call_.objects.push_back(r ? r->id : 0);
        call_.references.push_back(r ? r->references : 0);
        return arg(r ? name(*r) : pointer ? "unknown" : "null");
    }
    // Nothing reaches the log until finish runs, so every path through a call finishes its Entry
    // once; call_ is moved out, leaving the Entry spent.
    void finish(const DrawingObjectRecord* created = nullptr, int32_t result = abi::kOk)
    {
        call_.line += ")";
        // A created object is shown by its name; otherwise a result other than kOk is appended as
        // a number, and a plain success adds nothing after ")".
        if (created) {
            call_.objects.push_back(created->id);
            call_.references.push_back(created->references);
            call_.line.append(" -> ").append(name(*created));
        } else if (result != abi::kOk) {
            call_.line.append(" -> ").append(std::to_string(result));
        }
        state_.calls.push_back(std::move(call_));
    }

private:
    DrawingState& state_;
    DrawCall call_;
    bool first_ = true;
};

// Counting shared by every object the context creates.
template <typename Interface>
class CountedObject : public Interface {
public:
    // state_ is declared before record_, so it is already set when create runs here; the key is
    // the interface pointer, the same one handed to the panel, so find matches what the panel
    // passes back. The record starts with one reference, the creator's.
    CountedObject(std::shared_ptr<DrawingState> state, DrawingObjectKind kind)
        : state_(std::move(state)), record_(&state_->create(kind, static_cast<Interface*>(this)))
    {
    }
    virtual ~CountedObject() = default;

    // Only IMpUnknown is answered, with the interface pointer and a new reference; any other iid,
    // the object's own interface included, gives kNotSupported and a null out.
    int32_t queryInterface(const abi::Guid& iid, void** out) override
    {
        if (!out)
            return abi::kFail;
        if (iid == abi::kIMpUnknown) {
            *out = static_cast<Interface*>(this);
            addRef();
            return abi::kOk;
        }
        *out = nullptr;
        return abi::kNotSupported;
    }
    // The count lives in the record, so it stays readable through the context after the object is
    // deleted.
    int32_t addRef() override { return ++record_->references; }
    int32_t release() override
    {
        // At zero the object leaves live, its release is logged as e.g. "path#3.released()", and
        // it deletes itself; the record stays with references 0, and state_ keeps DrawingState
        // alive up to this point even if the context is gone.
        const int32_t left = --record_->references;
        if (left == 0) {
            state_->live.erase(static_cast<Interface*>(this));
            Entry(*state_, name(*record_), "released").finish();
            delete this;
        }
        return left;
    }

    DrawingObjectRecord& record() { return *record_; }

protected:
    // Logs the slot number as an argument with kFail as the result, e.g. "sink#4.unusedSlot(9) ->
    // " and the code, then fails.
    int32_t unused(int slot)
    {
        Entry(*state_, name(*record_), "unusedSlot").arg(std::to_string(slot)).finish(nullptr, abi::kFail);
        return abi::kFail;
    }

    std::shared_ptr<DrawingState> state_;
    DrawingObjectRecord* record_;
};

class Brush : public CountedObject<abi::IMpDrawingBrush> {
public:
    using CountedObject::CountedObject;
};

class StopCollection : public CountedObject<abi::IMpDrawingStopCollection> {
public:
    using CountedObject::CountedObject;
};

class TextFormat : public CountedObject<abi::IMpDrawingTextFormat> {
public:
    using CountedObject::CountedObject;
    // The value is stored before the call is logged; any integer is accepted and kOk returned.
    int32_t setTextAlignment(int32_t alignment) override
    {
        record_->textAlignment = alignment;
        Entry(*state_, name(*record_), "setTextAlignment").arg(std::to_string(alignment)).finish();
        return abi::kOk;
    }
    int32_t setParagraphAlignment(int32_t alignment) override
    {
        record_->paragraphAlignment = alignment;
        Entry(*state_, name(*record_), "setParagraphAlignment").arg(std::to_string(alignment)).finish();
        return abi::kOk;
    }
};

class PathSink : public CountedObject<abi::IMpDrawingPathSink> {
public:
    // pathId links the sink to its path's record, which is where figures are written.
    PathSink(std::shared_ptr<DrawingState> state, int pathId)
        : CountedObject(std::move(state), DrawingObjectKind::PathSink)
    {
        record_->pathId = pathId;
    }

    // The call is logged and kOk returned even when no figure is recorded, which happens once the
    // path's sink is closed.
    int32_t beginFigure(abi::Point start, int32_t figureBegin) override
    {
        Entry(*state_, name(*record_), "beginFigure").arg(point(start)).arg(std::to_string(figureBegin)).finish();
        // Beginning while a figure is still open starts another one; the earlier one stays without
        // ended.
        if (PathFigureRecord* f = newFigure()) {
            f->start = start;
            f->figureBegin = figureBegin;
        }
        return abi::kOk;
    }
    int32_t endFigure(int32_t figureEnd) override
    {
        Entry(*state_, name(*record_), "endFigure").arg(std::to_string(figureEnd)).finish();
        // Only an open figure is ended; an endFigure with no figure, or right after another
        // endFigure, is logged and changes nothing.
        if (PathFigureRecord* f = openFigure()) {
            f->ended = true;
            f->figureEnd = figureEnd;
        }
        return abi::kOk;
    }
    int32_t close() override
    {
        Entry(*state_, name(*record_), "close").finish();
        // Closing marks both the sink and its path; after that newFigure and openFigure return
        // null, so later calls on the sink only log.
        record_->sinkClosed = true;
        if (DrawingObjectRecord* p = path())
            p->sinkClosed = true;
        return abi::kOk;
    }
    int32_t addLine(abi::Point end) override
    {
        Entry(*state_, name(*record_), "addLine").arg(point(end)).finish();
        // A line between endFigure and the next beginFigure has no open figure and is only logged.
        if (PathFigureRecord* f = openFigure())
            f->segments.push_back(PathSegmentRecord{false, end, {}});
        return abi::kOk;
    }
    int32_t addArc(const abi::ArcSegment* arc) override
    {
        Entry entry(*state_, name(*record_), "addArc");
        // A null arc is logged as "null" and fails before anything is dereferenced.
        if (!arc) {
            entry.arg("null").finish(nullptr, abi::kFail);
            return abi::kFail;
        }
        // Radii are written as a point, so an arc to (10, 0) with radii 5 and 5 logs "(10 0), (5
        // 5), " followed by rotation, sweep direction and arc size.
        entry.arg(point(arc->end))
            .arg(point(abi::Point{arc->radii.width, arc->radii.height}))
            .arg(number(arc->rotationDegrees))
            .arg(std::to_string(arc->sweepDirection))
            .arg(std::to_string(arc->arcSize))
            .finish();
        // The segment keeps the end in point as well as the whole arc, so the end point is read
        // the same way for lines and arcs.
        if (PathFigureRecord* f = openFigure())
            f->segments.push_back(PathSegmentRecord{true, arc->end, *arc});
        return abi::kOk;
    }
    int32_t unusedSlot4() override { return unused(4); }
    int32_t unusedSlot5() override { return unused(5); }
    int32_t unusedSlot9() override { return unused(9); }
    int32_t unusedSlot10() override { return unused(10); }
    int32_t unusedSlot11() override { return unused(11); }

private:
    // The record of the path this sink writes into.
    DrawingObjectRecord* path()
    {
        // A pathId below 1 means no path; otherwise the path's record is found by id, even after
        // the path was released, since records are never removed.
        if (record_->pathId < 1)
            return nullptr;
        return &state_->records[static_cast<size_t>(record_->pathId - 1)];
    }
    PathFigureRecord* newFigure()
    {
        DrawingObjectRecord* p = path();
        if (!p || p->sinkClosed)
            return nullptr;
        return &p->figures.emplace_back();
    }
    // The figure being built: the last one, unless it has ended.
    PathFigureRecord* openFigure()
    {
        DrawingObjectRecord* p = path();
        if (!p || p->sinkClosed || p->figures.empty() || p->figures.back().ended)
            return nullptr;
        return &p->figures.back();
    }
};

class Path : public CountedObject<abi::IMpDrawingPath> {
public:
    using CountedObject::CountedObject;
    int32_t openSink(abi::IMpDrawingPathSink** returnSink) override
    {
        Entry entry(*state_, name(*record_), "openSink");
        if (!returnSink) {
            entry.finish(nullptr, abi::kFail);
            return abi::kFail;
        }
        *returnSink = nullptr;
        // A path takes one sink.
        if (!state_->createsObjects || record_->sinkOpened) {
            entry.finish(nullptr, abi::kFail);
            return abi::kFail;
        }
        // sinkOpened stays set, so a second openSink fails even after the first sink was released.
        record_->sinkOpened = true;
        // The sink shares state_ and takes the path's id; its one starting reference goes to the
        // caller.
        auto* sink = new PathSink(state_, record_->id);
        *returnSink = sink;
        entry.finish(&sink->record());
        return abi::kOk;
    }
    int32_t unusedSlot3() override { return unused(3); }
};

class Factory : public CountedObject<abi::IMpDrawingFactory> {
public:
    using CountedObject::CountedObject;
    int32_t createPathGeometry(abi::IMpDrawingPath** returnPath) override
    {
        Entry entry(*state_, name(*record_), "createPathGeometry");
        // A null out-pointer or createsObjects off fails; an out-pointer that was given is set to
        // null first, so the caller is not left with an old value.
        if (!returnPath || !state_->createsObjects) {
            if (returnPath)
                *returnPath = nullptr;
            entry.finish(nullptr, abi::kFail);
            return abi::kFail;
        }
        auto* path = new Path(state_, DrawingObjectKind::Path);
        *returnPath = path;
        entry.finish(&path->record());
        return abi::kOk;
    }
    int32_t createTextFormat(const char* fontFamily, abi::IMpUnknown* fontCollection, int32_t weight, int32_t style,
                             int32_t stretch, float size, const char* locale,
                             abi::IMpDrawingTextFormat** returnFormat) override
    {
        Entry entry(*state_, name(*record_), "createTextFormat");
        // Arguments are logged before the checks, so a failing call still shows what it was given;
        // the font collection shows only whether one was passed.
        entry.arg(fontFamily ? quoted(fontFamily, std::char_traits<char>::length(fontFamily)) : "null")
            .arg(fontCollection ? "collection" : "null")
            .arg(std::to_string(weight))
            .arg(std::to_string(style))
            .arg(std::to_string(stretch))
            .arg(number(size))
            .arg(locale ? quoted(locale, std::char_traits<char>::length(locale)) : "null");
        if (!returnFormat || !state_->createsObjects) {
            if (returnFormat)
                *returnFormat = nullptr;
            entry.finish(nullptr, abi::kFail);
            return abi::kFail;
        }
        auto* format = new TextFormat(state_, DrawingObjectKind::TextFormat);
        DrawingObjectRecord& r = format->record();
        // A null family is stored as an empty string; the locale is logged but not kept in the
        // record.
        r.fontFamily = fontFamily ? fontFamily : "";
        r.weight = weight;
        r.style = style;
        r.stretch = stretch;
        r.fontSize = size;
        *returnFormat = format;
        entry.finish(&r);
        return abi::kOk;
    }
};

} // namespace

CallLoggingContext::CallLoggingContext() : state_(std::make_shared<DrawingState>())
{
    state_->calls.reserve(32); // room for a typical render's calls
}

CallLoggingContext::~CallLoggingContext() = default;

void CallLoggingContext::setAnswersDrawingContext(bool answers)
{
    answersContext_ = answers;
}

void CallLoggingContext::setCreatesObjects(bool creates)
{
    // The flag is shared with every object already created, so it also governs their later
    // creating calls.
    state_->createsObjects = creates;
}

const std::vector<DrawCall>& CallLoggingContext::calls() const
{
    return state_->calls;
}

// A copy of each line in call order, for comparing a whole log at once.
std::vector<std::string> CallLoggingContext::lines() const
{
    std::vector<std::string> out;
    out.reserve(state_->calls.size());
    for (const DrawCall& c : state_->calls)
        out.push_back(c.line);
    return out;
}

void CallLoggingContext::clearLog()
{
    // Only the log is cleared: records, live objects and the id count go on, so the next object
    // still gets the next id.
    state_->calls.clear();
}

int CallLoggingContext::liveObjects() const
{
    return static_cast<int>(state_->live.size());
}

int CallLoggingContext::createdObjects() const
{
    return static_cast<int>(state_->records.size());
}

// Ids run from 1 to createdObjects(); 0, negatives and anything past the end give null.
const DrawingObjectRecord* CallLoggingContext::object(int id) const
{
    if (id < 1 || static_cast<size_t>(id) > state_->records.size())
        return nullptr;
    return &state_->records[static_cast<size_t>(id - 1)];
}

int32_t CallLoggingContext::queryInterface(const abi::Guid& iid, void** out)
{
    if (!out)
        return abi::kFail;
    // IMpUnknown is always answered, IMpDrawingContext only while answersContext_ holds; both get
    // the same pointer and add a reference.
    if ((iid == abi::kIMpDrawingContext && answersContext_) || iid == abi::kIMpUnknown) {
        *out = static_cast<abi::IMpDrawingContext*>(this);
        addRef();
        return abi::kOk;
    }
    *out = nullptr;
    return abi::kNotSupported;
}

int32_t CallLoggingContext::getFactory(abi::IMpDrawingFactory** returnFactory)
{
    // Each successful call creates a new factory with its own id and record.
    Entry entry(*state_, "", "getFactory");
    if (!returnFactory || !state_->createsObjects) {
        if (returnFactory)
            *returnFactory = nullptr;
        entry.finish(nullptr, abi::kFail);
        return abi::kFail;
    }
    auto* factory = new Factory(state_, DrawingObjectKind::Factory);
    *returnFactory = factory;
    entry.finish(&factory->record());
    return abi::kOk;
}

int32_t CallLoggingContext::createSolidColorBrush(const abi::Color* c, abi::IMpDrawingBrush** returnBrush)
{
    Entry entry(*state_, "", "createSolidColorBrush");
    // The colour is logged before the checks, e.g. "createSolidColorBrush((1 0 0 1)) -> brush#2".
    entry.arg(c ? color(*c) : "null");
    if (!c || !returnBrush || !state_->createsObjects) {
        if (returnBrush)
            *returnBrush = nullptr;
        entry.finish(nullptr, abi::kFail);
        return abi::kFail;
    }
    auto* brush = new Brush(state_, DrawingObjectKind::SolidBrush);
    brush->record().color = *c;
    *returnBrush = brush;
    entry.finish(&brush->record());
    return abi::kOk;
}

int32_t CallLoggingContext::createGradientStopCollection(const abi::GradientStop* stops, uint32_t count,
                                                       abi::IMpDrawingStopCollection** returnCollection)
{
    // More stops than any gradient needs is taken as a bad count, not read.
    constexpr uint32_t maxStops = 4096;
    Entry entry(*state_, "", "createGradientStopCollection");
    // With stops given and a count of 5000 the call logs "null, 5000" and fails without reading
    // stops; null stops also fail, even with a count of 0.
    const bool readable = stops && count <= maxStops;
    std::string list = "[";
    // Each stop is written as position then colour, e.g. two stops give "[(0 (1 0 0 1)) (1 (0 0 1
    // 1))]".
    for (uint32_t i = 0; readable && i < count; ++i) {
        if (i)
            list += ' ';
        list += '(';
        list += number(stops[i].position);
        list += ' ';
        list += color(stops[i].color);
        list += ')';
    }
    entry.arg(readable ? list + "]" : "null").arg(std::to_string(count));
    if (!readable || !returnCollection || !state_->createsObjects) {
        if (returnCollection)
            *returnCollection = nullptr;
        entry.finish(nullptr, abi::kFail);
        return abi::kFail;
    }
    auto* collection = new StopCollection(state_, DrawingObjectKind::StopCollection);
    // The stops are copied, so the caller's array need not outlive the call.
    collection->record().stops.assign(stops, stops + count);
    *returnCollection = collection;
    entry.finish(&collection->record());
    return abi::kOk;
}

int32_t CallLoggingContext::createLinearGradientBrush(const abi::LinearGradientBrushProperties* line,
                                                   const abi::BrushProperties* properties,
                                                   abi::IMpDrawingStopCollection* stops,
                                                   abi::IMpDrawingBrush** returnBrush)
{
    Entry entry(*state_, "", "createLinearGradientBrush");
    // Looked up first so the argument shows the collection's name, or "unknown" for a released
    // collection or an object of another kind, in which case the call fails.
    DrawingObjectRecord* collection = state_->find(stops, {DrawingObjectKind::StopCollection});
    entry.arg(line ? cat(point(line->start), " ", point(line->end)) : "null");
    if (properties) {
        const abi::Matrix3x2& m = properties->transform;
        // Written as the opacity, then the six matrix entries in brackets, e.g. "1 [1 0 0 1 0 0]".
        entry.arg(cat(number(properties->opacity), " [", number(m.m11), " ", number(m.m12), " ", number(m.m21), " ",
                      number(m.m22), " ", number(m.dx), " ", number(m.dy), "]"));
    } else {
        entry.arg("null");
    }
    entry.object(stops, collection);
    if (!line || !properties || !collection || !returnBrush || !state_->createsObjects) {
        if (returnBrush)
            *returnBrush = nullptr;
        entry.finish(nullptr, abi::kFail);
        return abi::kFail;
    }
    auto* brush = new Brush(state_, DrawingObjectKind::GradientBrush);
    DrawingObjectRecord& r = brush->record();
    r.line = *line;
    r.properties = *properties;
    r.stops = collection->stops; // the brush keeps what it needs of the collection
    *returnBrush = brush;
    entry.finish(&r);
    return abi::kOk;
}

int32_t CallLoggingContext::fillEllipse(const abi::Ellipse* ellipse, abi::IMpDrawingBrush* brush)
{
    Entry entry(*state_, "", "fillEllipse");
    // A brush of either kind is accepted; a released brush is no longer in live, so the call
    // fails.
    DrawingObjectRecord* b = state_->find(brush, {DrawingObjectKind::SolidBrush, DrawingObjectKind::GradientBrush});
    entry.arg(ellipse ? cat(point(ellipse->centre), " ", number(ellipse->radiusX), " ", number(ellipse->radiusY))
                      : "null");
    entry.object(brush, b);
    if (!ellipse || !b) {
        entry.finish(nullptr, abi::kFail);
        return abi::kFail;
    }
    entry.finish();
    paintEllipse(*ellipse, *b);
    return abi::kOk;
}

int32_t CallLoggingContext::fillGeometry(abi::IMpDrawingPath* path, abi::IMpDrawingBrush* brush,
                                       abi::IMpDrawingBrush* opacityBrush)
{
    Entry entry(*state_, "", "fillGeometry");
    DrawingObjectRecord* p = state_->find(path, {DrawingObjectKind::Path});
    DrawingObjectRecord* b = state_->find(brush, {DrawingObjectKind::SolidBrush, DrawingObjectKind::GradientBrush});
    entry.object(path, p).object(brush, b);
    // The opacity brush is neither looked up nor required; only whether one was passed is logged.
    entry.arg(opacityBrush ? "brush" : "null");
    if (!p || !b) {
        entry.finish(nullptr, abi::kFail);
        return abi::kFail;
    }
    entry.finish();
    paintGeometry(*p, *b);
    return abi::kOk;
}

int32_t CallLoggingContext::drawText(const char* utf8, uint32_t length, abi::IMpDrawingTextFormat* format,
                                   const abi::Rect* layoutRect, abi::IMpDrawingBrush* brush, int32_t options)
{
    Entry entry(*state_, "", "drawText");
    DrawingObjectRecord* f = state_->find(format, {DrawingObjectKind::TextFormat});
    DrawingObjectRecord* b = state_->find(brush, {DrawingObjectKind::SolidBrush, DrawingObjectKind::GradientBrush});
    // Text may be null only with length 0; it is then logged as "" and painted as an empty string.
    // Bytes are read by length, so no terminator is needed.
    const bool readable = utf8 || length == 0;
    entry.arg(readable ? quoted(utf8, utf8 ? length : 0) : "null").arg(std::to_string(length));
    entry.object(format, f);
    entry.arg(layoutRect ? rect(*layoutRect) : "null");
    entry.object(brush, b);
    entry.arg(std::to_string(options));
    if (!readable || !f || !layoutRect || !b) {
        entry.finish(nullptr, abi::kFail);
        return abi::kFail;
    }
    entry.finish();
    paintText(std::string(utf8 ? utf8 : "", utf8 ? length : 0), *f, *layoutRect, *b);
    return abi::kOk;
}

int32_t CallLoggingContext::unusedSlot(int slot)
{
    // Each of the context's unused slots logs its number and fails, e.g. "unusedSlot(8) -> "
    // followed by the code.
    Entry(*state_, "", "unusedSlot").arg(std::to_string(slot)).finish(nullptr, abi::kFail);
    return abi::kFail;
}

// The hooks do nothing here, so this context only records; a rendering context overrides them.
void CallLoggingContext::paintEllipse(const abi::Ellipse&, const DrawingObjectRecord&) {}

void CallLoggingContext::paintGeometry(const DrawingObjectRecord&, const DrawingObjectRecord&) {}

void CallLoggingContext::paintText(const std::string&, const DrawingObjectRecord&, const abi::Rect&,
                                 const DrawingObjectRecord&)
{
}

} // namespace pmhost
