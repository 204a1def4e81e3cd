/*
 * Paints the panel's fixed printing in panel units: the header, framed sections with their labels,
 * knob tick scales with captions and end values, group captions and the two meter scales.
 * drawPrintedFace runs the painters in a fixed order, and renderPrintedFaceImage runs it once into
 * an image at twice the panel size. Meter ticks are placed with gainReductionToAngle and
 * luToAngle, the same mappings that drive the needles, so each printed mark matches its needle
 * position. Each section label box, plus one further gap on CONTROLS, is cut out of the clip while
 * its frame is stroked, so the frame line breaks around it.
 */
#include "ui/PrintedFace.h"

#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/PanelLayout.h"

#include <cmath>

namespace qh::ui
{

// Label, then x, y, width and height of each frame in panel units.
const std::array<FaceSection, 5> faceSections { {
    { "METERS", 972, 70, 288, 136 },
    { "CHAIN", 972, 216, 288, 366 },
    { "LISTEN", 20, 598, 320, 188 },
    { "CONTROLS", 350, 598, 650, 188 },
    { "LEVEL", 1010, 598, 250, 188 },
} };

// Values in LU; an empty number draws a short unlabelled tick, and values above 0 are printed red.
const std::array<MeterTick, 11> loudnessScaleTicks { {
    { -20.0f, "20" }, { -10.0f, "10" }, { -7.0f, "7" }, { -5.0f, "5" }, { -3.0f, "3" }, { -2.0f, "" },
    { -1.0f, "1" }, { 0.0f, "0" }, { 1.0f, "1" }, { 2.0f, "2" }, { 3.0f, "3" },
} };

// Values in dB of reduction, spaced by the square-root mapping.
const std::array<MeterTick, 10> gainReductionScaleTicks { {
    { 0.0f, "0" }, { 1.0f, "1" }, { 2.0f, "2" }, { 3.0f, "3" }, { 4.0f, "4" },
    { 6.0f, "6" }, { 8.0f, "" }, { 10.0f, "10" }, { 15.0f, "" }, { 20.0f, "20" },
} };

// An extra region cut out of the CONTROLS frame only.
juce::Rectangle<float> controlsFrameGap() { return { 866.0f, 588.0f, 126.0f, 20.0f }; }

namespace
{
constexpr float degrees = juce::MathConstants<float>::pi / 180.0f;

const juce::Colour cream235() { return palette.faceCream.withAlpha ((juce::uint8) 235); }
const juce::Colour cream107() { return palette.faceCream.withAlpha ((juce::uint8) 107); }

// A point at a radius and an angle clockwise from straight up.
juce::Point<float> polar (float cx, float cy, float radius, float angleDegrees)
{
    const auto a = angleDegrees * degrees;
    return { cx + radius * std::sin (a), cy - radius * std::cos (a) };
}

void radialLine (juce::Graphics& g, float cx, float cy, float from, float to, float angleDegrees, float thickness)
{
    g.drawLine ({ polar (cx, cy, from, angleDegrees), polar (cx, cy, to, angleDegrees) }, thickness);
}

void strokeArc (juce::Graphics& g, float cx, float cy, float radius, float fromDegrees, float toDegrees, float thickness)
{
    juce::Path arc;
    // addCentredArc also measures clockwise from 12 o'clock, in radians, so the arcs share polar's
    // convention.
    arc.addCentredArc (cx, cy, radius, radius, 0.0f, fromDegrees * degrees, toDegrees * degrees, true);
    g.strokePath (arc, juce::PathStrokeType (thickness));
}

juce::Font withKerning (juce::Font font, float kerning)
{
    font.setExtraKerningFactor (kerning);
    return font;
}

void drawHeader (juce::Graphics& g)
{
    g.setColour (palette.faceCream);
    g.setFont (uiTitleFont (30.0f));
    drawSpacedText (g, "QUELLHAVEN", { 30.0f, 12.0f, 300.0f, 32.0f }, juce::Justification::centredLeft, 0.14f);

    g.setFont (withKerning (uiFont (9.2f), 0.22f));
    g.setColour (cream235());
    g.drawText ("MASTERING PROCESSOR", juce::Rectangle<float> { 31.0f, 46.0f, 170.0f, 11.0f }, juce::Justification::centredLeft, false);

    g.setColour (palette.orange);
    drawSpacedText (g, "MODEL R4", { 206.0f, 46.0f, 100.0f, 11.0f }, juce::Justification::centredLeft, 0.22f);
    // Drawn in orange, the colour still set from the model text above it.
    g.fillRect (juce::Rectangle<float> { 20.0f, 63.0f, 1240.0f, 1.5f });

    drawCaptionBelow (g, "POWER", 1244.0f, 46.0f, 9.2f);
}

void drawSections (juce::Graphics& g)
{
    const auto labelFont = withKerning (uiBoldFont (10.6f), 0.2f);

    for (const auto& section : faceSections)
    {
        const auto x = (float) section.x, y = (float) section.y;
        // The text width plus 12 units of padding; the box sits across the frame's top edge, 6.5
        // units above it.
        const auto labelWidth = labelFont.getStringWidthFloat (section.label) + 12.0f;
        const juce::Rectangle<float> labelBox { x + 12.5f, y - 6.5f, labelWidth, 14.0f };

        {
            // The clip exclusions must end with this scope; otherwise the label text drawn next
            // would be clipped away too.
            juce::Graphics::ScopedSaveState state (g);
            g.excludeClipRegion (labelBox.toNearestInt());
            if (juce::String (section.label) == "CONTROLS")
                g.excludeClipRegion (controlsFrameGap().toNearestInt());

            g.setColour (cream107());
            // Inset by half a unit so the one-unit line falls inside the section's bounds.
            g.drawRoundedRectangle ({ x + 0.5f, y + 0.5f, (float) section.width - 1.0f, (float) section.height - 1.0f }, 5.0f, 1.0f);
        }

        g.setColour (palette.faceCream);
        g.setFont (labelFont);
        g.drawText (section.label, labelBox, juce::Justification::centred, false);
    }
}

void drawKnobScales (juce::Graphics& g)
{
    for (const auto& row : knobTable)
    {
        const auto x = (float) row.x, y = (float) row.y;
        // Half of the 46 and 60 unit film strip widths.
        const auto radius = row.small ? 23.0f : 30.0f;

        g.setColour (cream235());
        for (int k = 0; k <= 10; ++k)
        {
            const auto major = k == 0 || k == 5 || k == 10;
            // Eleven ticks every 30 degrees from -150 to +150; k 0, 5 and 10 give longer, thicker
            // ticks at both ends and at the top.
            radialLine (g, x, y, radius + 4.0f, radius + (major ? 9.5f : 7.0f), -150.0f + 30.0f * (float) k, major ? 1.3f : 0.9f);
        }

        if (juce::String (row.caption).isNotEmpty())
        {
            g.setFont (uiFont (10.6f));
            drawSpacedText (g, row.caption, { x - 80.0f, y + radius + 14.0f, 160.0f, 13.0f }, juce::Justification::centred, 0.1f);
        }

        const auto ends = juce::StringArray::fromTokens (row.scale, "|", "");
        // End values print only on fixed knobs whose scale splits into exactly two parts, at the
        // ±150 degree tick ends, 17 units beyond the knob radius.
        if (row.fixed && ends.size() == 2)
        {
            g.setFont (uiFont (8.4f));
            const auto r2 = radius + 17.0f;
            for (int end = 0; end < 2; ++end)
            {
                const auto p = polar (x, y, r2, end == 0 ? -150.0f : 150.0f);
                g.drawText (ends[end], juce::Rectangle<float> { p.x - 14.0f, p.y - 6.0f, 28.0f, 12.0f }, juce::Justification::centred, false);
            }
        }
    }
}

void drawGroupCaptions (juce::Graphics& g)
{
    struct Caption
    {
        const char* text;
        float x, y;
    };
    static constexpr Caption captions[] {
        { "GENRE", 35, 612 },  { "STYLE", 35, 654 },   { "LOUDNESS", 35, 696 },    { "TONE", 35, 738 },
        { "HEARD", 227, 684 }, { "MONITOR", 985, 498 }, { "SNAPSHOTS", 1035, 15 }, { "BAND", 363, 729 },
    };

    for (const auto& caption : captions)
        drawCaptionLeft (g, caption.text, caption.x, caption.y);

    g.setColour (cream107());
    // A faint one-unit rule across the controls section at y 726.
    g.fillRect (juce::Rectangle<float> { 356.0f, 726.0f, 632.0f, 1.0f });
}
} // namespace

void drawCaptionBelow (juce::Graphics& g, const juce::String& text, float x, float y, float height)
{
    g.setColour (cream235());
    g.setFont (uiFont (height));
    // Centred on x in a 160-unit box whose top is at y.
    drawSpacedText (g, text, { x - 80.0f, y, 160.0f, 13.0f }, juce::Justification::centred, 0.1f);
}

void drawCaptionLeft (juce::Graphics& g, const juce::String& text, float x, float y)
{
    g.setColour (cream235());
    g.setFont (uiFont (9.2f));
    drawSpacedText (g, text, { x, y, 200.0f, 12.0f }, juce::Justification::centredLeft, 0.12f);
}

void drawMeterScale (juce::Graphics& g, juce::Rectangle<float> area, bool gainReduction)
{
    // Pivot at the area's horizontal centre, 13 units above its bottom, on whole units: x 10 and
    // width 101 give px 60.
    const auto px = (float) ((int) area.getX() + (int) area.getWidth() / 2);
    const auto py = (float) ((int) area.getY() + (int) area.getHeight() - 13);
    const auto angleOf = [gainReduction] (float value) { return gainReduction ? gainReductionToAngle (value) : luToAngle (value); };

    if (gainReduction)
    {
        g.setColour (palette.red.withAlpha ((juce::uint8) 217));
        // 0 dB sits at +42 and 20 dB at -42, so this red band runs from the 20 dB end to 6 dB, at
        // 42 - 84 × sqrt(0.3), about -4 degrees.
        strokeArc (g, px, py, 64.5f, -42.0f, gainReductionToAngle (6.0f), 3.2f);
    }
    else
    {
        g.setColour (palette.red);
        // Red from 0 LU up to the +3 LU end at +42.
        strokeArc (g, px, py, 64.5f, luToAngle (0.0f), 42.0f, 3.2f);
    }

    g.setColour (palette.ink);
    // The base arc at radius 60, where every tick starts.
    strokeArc (g, px, py, 60.0f, -42.0f, 42.0f, 0.9f);

    const auto drawTick = [&] (const MeterTick& tick) {
        const auto angle = angleOf (tick.value);
        g.setColour (! gainReduction && tick.value > 0.0f ? palette.red : palette.ink);

        if (juce::String (tick.number).isEmpty())
        {
            // Unlabelled ticks are shorter and thinner; numbered ones reach 68.5 with their number
            // centred at radius 76.5.
            radialLine (g, px, py, 60.0f, 66.0f, angle, 0.9f);
            return;
        }

        radialLine (g, px, py, 60.0f, 68.5f, angle, 1.2f);
        const auto isZeroLu = ! gainReduction && tick.value == 0.0f;
        // The 0 LU number is printed slightly larger than the other numbers.
        g.setFont (uiFont (isZeroLu ? 9.4f : 8.4f));
        const auto p = polar (px, py, 76.5f, angle);
        g.drawText (tick.number, juce::Rectangle<float> { p.x - 10.0f, p.y - 5.5f, 20.0f, 11.0f }, juce::Justification::centred, false);
    };

    if (gainReduction)
        for (const auto& tick : gainReductionScaleTicks)
            drawTick (tick);
    else
        for (const auto& tick : loudnessScaleTicks)
            drawTick (tick);

    g.setColour (palette.ink);
    g.setFont (uiBoldFont (8.6f));
    // Title and unit text sit 44 and 32 units above the pivot, inside the needle's sweep.
    drawSpacedText (g, gainReduction ? "GAIN REDUCTION" : "LOUDNESS", { px - 50.0f, py - 44.0f, 100.0f, 11.0f },
                    juce::Justification::centred, 0.1f);
    g.setFont (uiFont (7.6f));
    drawSpacedText (g, gainReduction ? "dB" : "LU TO TARGET", { px - 50.0f, py - 32.0f, 100.0f, 10.0f },
                    juce::Justification::centred, 0.12f);
}

void drawPrintedFace (juce::Graphics& g)
{
    drawHeader (g);
    drawSections (g);
    drawKnobScales (g);
    drawGroupCaptions (g);
    drawMeterScale (g, gainReductionMeterArea().toFloat(), true);
    drawMeterScale (g, loudnessMeterArea().toFloat(), false);
}

juce::Image renderPrintedFaceImage()
{
    // Twice the panel size and cleared to transparent; the scale of two lets every painter draw in
    // panel units.
    juce::Image image (juce::Image::ARGB, panelWidth * 2, panelHeight * 2, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    drawPrintedFace (g);
    return image;
}

} // namespace qh::ui
