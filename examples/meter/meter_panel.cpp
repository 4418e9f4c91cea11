// The Meter module's panel: a bar that shows a level on a decibel scale (-60 dB to 0 dB) in
// zones, as a mixing desk's does: green up to -12 dB, yellow to -3 dB, red above, so a loud
// level lights all three and the red only at the top. A line holds the highest level for about
// a second and a half (45 updates at the follower's 30 a second) before it falls to the level;
// ticks beside the bar mark 0, -3, -6, -12, -24 and -48 dB; the level as a number under it.
// What it teaches:
// - a panel that only shows what its processor sends: `level` receives from the processor's
//   `level` output (a link in Meter.xml), and each new value repaints the panel;
// - one module holding a processor and its panel under one identifier.
//
// Threads: the host creates, drives and releases the panel on its user-interface thread.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "Drawing.h"
#include "mp_sdk_gui.h"

using namespace pmi_gui;
using namespace pmi_gui_api;

class MeterPanel : public MpGuiGfxBase {
public:
    static constexpr float floorDb = -60.0f;

    MeterPanel()
    {
        initializePin(level, &MeterPanel::redraw); // pin 0
        initializePin(label, &MeterPanel::redraw); // pin 1
    }

    // `drawingContext` is the host's, valid during this call only.
    int32_t render(pmi::IMpUnknown* drawingContext) override
    {
        ContextRef context(drawingContext);
        const Rect r = getRect();
        const float h = r.bottom - r.top, w = r.right - r.left;
        // Text small enough for a readout such as "-12.1 dB" to fit the panel's width.
        const float textHeight = std::clamp(std::min(h * 0.08f, w * 0.2f), 6.0f, 24.0f);
        const Rect bar{r.left + w * 0.3f, r.top + textHeight * 1.5f, r.right - w * 0.3f, r.bottom - textHeight * 1.5f};

        fillRect(context, r, Color::fromArgb(0xFF202428));
        fillRect(context, bar, Color::fromArgb(0xFF303030));

        drawnDb = shownDb();
        drawnLabel = label.getValueUtf8();
        const float db = drawnDb;
        const auto yOf = [&](float d) {
            return bar.bottom - std::clamp((d - floorDb) / -floorDb, 0.0f, 1.0f) * (bar.bottom - bar.top);
        };
        // The lit part, zone by zone from the foot up.
        struct Zone {
            float fromDb, toDb;
            uint32_t colour;
        };
        static constexpr Zone zones[] = {{floorDb, -12.0f, 0xFF40C060}, {-12.0f, -3.0f, 0xFFE0C030}, {-3.0f, 0.0f, 0xFFE04030}};
        for (const Zone& z : zones) {
            if (db <= z.fromDb)
                break;
            fillRect(context, {bar.left, yOf(std::min(db, z.toDb)), bar.right, yOf(z.fromDb)}, Color::fromArgb(z.colour));
        }
        // The held peak: a line across the bar in its zone's colour.
        if (peakDb > floorDb) {
            const float y = yOf(peakDb);
            const uint32_t colour = peakDb > -3.0f ? 0xFFE04030 : peakDb > -12.0f ? 0xFFE0C030 : 0xFF40C060;
            fillRect(context, {bar.left, y, bar.right, std::min(bar.bottom, y + 2.0f)}, Color::fromArgb(colour));
        }
        // The scale: a tick on each side of the bar.
        const float tick = std::max(2.0f, w * 0.1f);
        for (float d : {0.0f, -3.0f, -6.0f, -12.0f, -24.0f, -48.0f}) {
            const float y = std::round(yOf(d));
            fillRect(context, {bar.left - 1.0f - tick, y, bar.left - 1.0f, y + 1.0f}, Color::fromArgb(0xFF909090));
            fillRect(context, {bar.right + 1.0f, y, bar.right + 1.0f + tick, y + 1.0f}, Color::fromArgb(0xFF909090));
        }

        char readout[32];
        if (db <= floorDb)
            std::snprintf(readout, sizeof readout, "-inf dB");
        else
            std::snprintf(readout, sizeof readout, "%.1f dB", static_cast<double>(db));
        drawLabel(context, drawnLabel, {r.left, r.top, r.right, r.top + textHeight * 1.5f}, textHeight);
        drawLabel(context, readout, {r.left, r.bottom - textHeight * 1.5f, r.right, r.bottom}, textHeight);
        return pmi::MP_OK;
    }

private:
    // A new value repaints only when it changes the picture: the level to a tenth of a dB, or
    // the held peak. The peak holds for kHoldUpdates values, then falls to the level.
    void redraw()
    {
        const float db = shownDb();
        const float before = peakDb;
        if (db >= peakDb || ++updatesSincePeak > kHoldUpdates) {
            peakDb = db;
            updatesSincePeak = 0;
        }
        if (db != drawnDb || peakDb != before || label.getValueUtf8() != drawnLabel)
            invalidateRect();
    }

    static constexpr int32_t kHoldUpdates = 45;

    float shownDb() const { return std::round(decibels() * 10.0f) / 10.0f; }

    // The level in decibels; silence (and anything below the floor) is the floor.
    float decibels() const
    {
        const float v = std::fabs(level.getValue());
        return v > 0.0f ? std::max(floorDb, 20.0f * std::log10(v)) : floorDb;
    }

    // A filled rectangle: a figure of four lines.
    static void fillRect(ContextRef& context, const Rect& r, Color colour)
    {
        PathRef path = context.getFactory().createPathGeometry();
        PathSinkRef sink = path.openSink();
        sink.beginFigure({r.left, r.top}, FigureBeginFilled);
        sink.addLine({r.right, r.top});
        sink.addLine({r.right, r.bottom});
        sink.addLine({r.left, r.bottom});
        sink.endFigure(FigureEndClosed);
        sink.close();
        context.fillGeometry(path, context.createSolidColorBrush(colour));
    }

    static void drawLabel(ContextRef& context, const std::string& text, Rect where, float size)
    {
        TextFormatRef format = context.getFactory().createTextFormat(size, "sans-serif");
        format.setTextAlignment(TextAlignmentCenter);
        format.setParagraphAlignment(ParagraphAlignmentCenter);
        context.drawText(text, format, where, context.createSolidColorBrush(Color::fromArgb(0xFFE0E0E0)));
    }

    MpGuiFloatPin level; // pin 0: linear, 1 = full scale
    StringGuiPin label;  // pin 1

    float drawnDb = std::numeric_limits<float>::quiet_NaN(); // what the last render drew (none yet)
    std::string drawnLabel;
    float peakDb = floorDb;       // the held peak
    int32_t updatesSincePeak = 0;
};

namespace {
pmi::RegisterPlugin<MeterPanel, pmi::IMpUserInterface2> registerMeterPanel(pmi::MP_KIND_PANEL, MP_TEXT("Example Meter"));
}
