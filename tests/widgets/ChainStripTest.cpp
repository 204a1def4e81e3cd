/*
 * Tests the chain strip's gestures and drawing. A Recorder turns the strip's three callbacks into
 * text lines, a mouse driver plays press, drag and release, and each picture is a snapshot at
 * scale 2. Layout checks subtract a snapshot of a strip with no name or summary from one with
 * text, then halve the changed area's bounds to get component units.
 */
#include "WidgetPixels.h"

#include "dsp/Module.h"
#include "ui/Palette.h"
#include "ui/PanelTimer.h"
#include "ui/widgets/ChainStrip.h"

namespace
{
struct Recorder
{
    explicit Recorder (qh::ui::ChainStrip& strip)
    {
        // Each callback appends one line naming the event, the slot and, for drags and drops, the
        // distance, so a test compares the whole sequence at once.
        strip.onClick = [this] (int slot) { events.add ("click " + juce::String (slot)); };
        strip.onDrag = [this] (int slot, float dy) { events.add ("drag " + juce::String (slot) + " " + juce::String (dy)); };
        strip.onDrop = [this] (int slot, float dy) { events.add ("drop " + juce::String (slot) + " " + juce::String (dy)); };
    }

    juce::StringArray events;
};

std::unique_ptr<qh::ui::ChainStrip> stripFor (int slot)
{
    auto strip = std::make_unique<qh::ui::ChainStrip>();
    strip->slot = slot;
    strip->moduleIndex = slot;
    // 226 by 28 units makes 452 by 56 pixels in a scale-2 snapshot, which the pixel areas below
    // assume.
    strip->setBounds (0, 0, 226, 28);
    return strip;
}

// The pixel of an area whose colour is most saturated and opaque: a glyph's core.
juce::Colour strongestInk (const juce::Image& image, juce::Rectangle<int> area)
{
    juce::Colour best = juce::Colours::transparentBlack;
    // Scans every pixel, keeping the most opaque and, among equally opaque ones, the brightest.
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (const auto c = image.getPixelAt (x, y); c.getAlpha() > best.getAlpha()
                || (c.getAlpha() == best.getAlpha() && c.getBrightness() > best.getBrightness()))
                best = c;
    return best;
}

bool closeTo (juce::Colour a, juce::Colour b)
{
    // Colours match when each channel differs by less than 24 of 255.
    return std::abs (a.getRed() - b.getRed()) < 24 && std::abs (a.getGreen() - b.getGreen()) < 24
           && std::abs (a.getBlue() - b.getBlue()) < 24;
}
} // namespace

TEST (ChainStrip, ClickOrDragByHowFarThePressTravels)
{
    // Each case is the slot, the vertical moves, where the release lands and the events expected.
    // A move of 5 starts a drag while one of 4 does not, and a press whose moves stay within 4
    // either way ends as a click; once dragging, every move is reported, even back toward 0. Slots
    // 5 and 6 give a click here however far they move.
    const struct { int slot; std::vector<float> moves; float releaseAt; juce::StringArray expected; } cases[] = {
        { 2, { 5.0f }, 3.0f, { "drag 2 5", "drop 2 3" } },
        { 2, { 4.0f }, 4.0f, { "click 2" } },
        { 2, { -4.0f, 4.0f }, 0.0f, { "click 2" } },
        { 0, { -2.0f, -30.0f, -66.0f }, -66.0f, { "drag 0 -30", "drag 0 -66", "drop 0 -66" } },
        { 4, { 6.0f, 2.0f }, 1.0f, { "drag 4 6", "drag 4 2", "drop 4 1" } },
        { 6, { 50.0f, 100.0f }, 100.0f, { "click 6" } },
        { 5, { -40.0f }, -40.0f, { "click 5" } },
        { 1, { 4.5f }, 4.5f, { "click 1" } }, // rounds to 4 (halves to even)
        { 1, { 5.5f }, 5.5f, { "drag 1 6", "drop 1 6" } },
    };

    for (const auto& c : cases)
    {
        auto strip = stripFor (c.slot);
        Recorder recorder (*strip);
        qh::test::MouseDriver mouse (*strip);
        mouse.press ({ 100, 14 });
        for (auto dy : c.moves)
            mouse.dragTo ({ 100, 14 + dy });
        mouse.release ({ 100, 14 + c.releaseAt });
        EXPECT_EQ (recorder.events, c.expected) << "slot " << c.slot << ": " << recorder.events.joinIntoString (", ");
    }

    // A new press starts as a click again.
    auto strip = stripFor (3);
    Recorder recorder (*strip);
    qh::test::MouseDriver mouse (*strip);
    // After a whole drag, a fresh press and release in place must report a click.
    mouse.dragBy ({ 100, 14 }, { 0, 20 });
    mouse.press ({ 100, 14 });
    mouse.release ({ 100, 14 });
    EXPECT_EQ (recorder.events[recorder.events.size() - 1], "click 3");
}

TEST (ChainStrip, NameColourFollowsStateAndSelection)
{
    // Each case gives the name colour and the right-column colour; an off strip keeps its right
    // text grey even when selected, though its name turns amber.
    const struct { bool on, selected; juce::Colour name, right; const char* rightText; } cases[] = {
        { true, false, qh::ui::palette.lightText, qh::ui::palette.lightText, "summary" },
        { false, false, qh::ui::palette.grey, qh::ui::palette.grey, "off" },
        { true, true, qh::ui::palette.brightAmber, qh::ui::palette.brightAmber, "summary" },
        { false, true, qh::ui::palette.brightAmber, qh::ui::palette.grey, "off" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.on ? "on" : "off") + (c.selected ? " selected" : ""));
        auto strip = stripFor (2); // SATURATION
        strip->on = c.on;
        strip->selected = c.selected;
        strip->summary = "Tape 3.2 dB";
        // At scale 2 the pixel areas below are doubled units: the name area spans units 24 to 99,
        // the right column 165 to 215 and the slot number 8 to 21.
        const auto image = qh::test::snapshot (*strip, 2.0f);

        EXPECT_TRUE (closeTo (strongestInk (image, { 48, 8, 150, 40 }), c.name));
        EXPECT_TRUE (closeTo (strongestInk (image, { 330, 8, 100, 40 }), c.right));
        EXPECT_TRUE (closeTo (strongestInk (image, { 16, 8, 26, 40 }), qh::ui::palette.grey)) << "slot number";
    }
}

TEST (ChainStrip, TextsStayInTheirColumnsAndALongSummaryStopsShortOfTheName)
{
    auto strip = stripFor (1); // MULTIBAND
    strip->on = true;
    // A strip with no text, the base every later difference is measured against.
    const auto bare = [&]
    {
        auto empty = stripFor (1);
        empty->moduleIndex = -1; // no name, no summary
        empty->on = true;
        return qh::test::snapshot (*empty, 2.0f);
    }();

    strip->summary = "3 bands";
    auto ink = qh::test::differenceBounds (bare, qh::test::snapshot (*strip, 2.0f)).toFloat() / 2.0f;
    // The text stays within units 23 to 219 of the 226-unit strip.
    EXPECT_GE (ink.getX(), 23.0f);
    EXPECT_LE (ink.getRight(), 219.0f);

    // The summary alone: right-aligned, 8 units from the edge.
    auto noName = stripFor (1);
    noName->moduleIndex = -1;
    noName->on = true;
    noName->summary = "3 bands";
    ink = qh::test::differenceBounds (bare, qh::test::snapshot (*noName, 2.0f)).toFloat() / 2.0f;
    EXPECT_NEAR (ink.getRight(), 218.0f, 1.5f);

    // A summary longer than the room beside the name keeps clear of it.
    strip->summary = "low 2.0:1 mid 1.5:1 high 2.0:1 wide";
    const auto nameOnly = [&]
    {
        auto n = stripFor (1);
        n->on = true;
        return qh::test::snapshot (*n, 2.0f);
    }();
    const auto nameInk = qh::test::differenceBounds (bare, nameOnly).toFloat() / 2.0f;
    // Diffing against the name-only picture leaves the summary's ink alone.
    const auto summaryInk = qh::test::differenceBounds (nameOnly, qh::test::snapshot (*strip, 2.0f)).toFloat() / 2.0f;
    EXPECT_GT (summaryInk.getX(), nameInk.getRight() + 2.0f);
    // The cut summary must end in dots within pixels 300 to 440, units 150 to 220.
    EXPECT_TRUE (qh::test::endsInDots (qh::test::snapshot (*strip, 2.0f), { 300, 0, 140, 56 }));
}

TEST (ChainStrip, SelectionBarAndDropLines)
{
    auto strip = stripFor (0);
    const auto plain = qh::test::snapshot (*strip, 2.0f);
    strip->dropAbove = true;
    auto ink = qh::test::differenceBounds (plain, qh::test::snapshot (*strip, 2.0f));
    // A drop line above fills the full 452-pixel width and the top 2 units.
    EXPECT_EQ (ink, juce::Rectangle<int> (0, 0, 452, 4));

    strip->dropAbove = false;
    strip->dropBelow = true;
    ink = qh::test::differenceBounds (plain, qh::test::snapshot (*strip, 2.0f));
    // Below, the same line sits at the bottom, pixels 52 to 56.
    EXPECT_EQ (ink, juce::Rectangle<int> (0, 52, 452, 4));

    strip->dropBelow = false;
    strip->selected = true;
    const auto image = qh::test::snapshot (*strip, 2.0f);
    // Pixel (8, 28) is unit (4, 14), on the selection bar near the left edge.
    EXPECT_TRUE (closeTo (image.getPixelAt (8, 28), qh::ui::palette.brightAmber)) << "the bar";
    // Away from the bar, at unit (100, 3), selection leaves a tint of alpha 0x1F.
    EXPECT_EQ (image.getPixelAt (200, 6).getAlpha(), 0x1F) << "the tint";
}

// Readings either side of zero that show as zero: a strip's summary and the
// COMPARE match read them without a minus (a fresh limiter reports 0 dB).
TEST (ChainStrip, SummariesNeverReadMinusZero)
{
    constexpr int match = -1; // the COMPARE text rather than a module's summary
    const struct
    {
        int module;
        float value;
        const char* text;
    } cases[] {
        { qh::limiterIndex, 0.0f, "0.0 dB" },     { qh::limiterIndex, -0.0f, "0.0 dB" },
        { qh::limiterIndex, 0.04f, "0.0 dB" },    { qh::limiterIndex, -0.04f, "0.0 dB" },
        { qh::limiterIndex, 0.05f, "-0.1 dB" },   { qh::limiterIndex, 2.25f, "-2.3 dB" },
        { qh::multibandIndex, -0.04f, "0.0 dB" }, { qh::clipperIndex, -0.0f, "0.0 dB" },
        { qh::clipperIndex, -0.05f, "-0.1 dB" },  { qh::eqIndex, -0.04f, "flat" },
        { match, 0.0f, "match +0.0 dB" },         { match, -0.0f, "match +0.0 dB" },
        { match, -0.04f, "match +0.0 dB" },       { match, -0.05f, "match -0.1 dB" },
    };

    for (const auto& c : cases)
    {
        qh::ui::SummaryReadings r;
        // Both readings take the same value, so each module case reads it: a limiter reading of
        // 2.25 shows as -2.3 dB, and anything that rounds to zero at one decimal, like 0.04 either
        // side, shows as 0.0 without a minus.
        r.meter = c.value;
        r.limiterReductionDb = c.value;
        // The COMPARE cases take the value itself, so -0.05 reads as match -0.1 dB and -0.04 as
        // match +0.0 dB.
        const auto text = c.module == match ? qh::ui::compareMatchText (c.value) : qh::ui::chainSummary (c.module, r);
        EXPECT_EQ (text, c.text) << c.module << " at " << c.value;
    }
}
