// The OVERVIEW page: a minute of loudness against the target with the
// limiter's work below it, the meter block, the delivery report and what
// LISTEN found.
#include "ui/screen/Screen.h"

#include "plugin/QuellhavenProcessor.h"
#include "ui/Drawing.h"
#include "ui/Fonts.h"
#include "ui/ModuleTitles.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"
#include "ui/screen/DeliveryReport.h"

namespace qh::ui
{

namespace
{
// The loudness plot's range in LUFS, from the bottom to the top.
constexpr float loudnessLo = -36.0f, loudnessHi = 0.0f;

// What the meter block and the delivery report read, from the tick's copies.
DeliveryInputs deliveryInputsOf (const ScreenReadings& readings, const qh::ChainSettings& settings, const SpectrumAnalysis& analysis)
{
    // Rebuilt on each call from the screen's copies. paintMeterBlock and writeDeliveryReport each
    // build their own, from the same fields.
    DeliveryInputs in;
    in.truePeakDb = readings.truePeakDb;
    in.integratedLufs = readings.integratedLufs;
    in.shortTermLufs = readings.shortTermLufs;
    in.targetLufs = settings.targetLufs;
    in.gainDb = settings.limiter.gainDb;
    in.ceilingDb = settings.limiter.ceilingDb;
    in.lowestCorrelation = readings.lowestCorrelation;
    in.correlationMeasured = readings.correlationMeasured;
    // Derived from the spectrum analysis, not from the readings.
    in.stereoBassDb = stereoBassFigure (analysis.sideMinusMidDb);
    in.overCount = readings.overCount;
    // Whether dither is on comes from the settings, not from readings.moduleOn.
    in.ditherOn = settings.moduleOn[ditherIndex];
    in.ditherBits = settings.dither.bits;
    return in;
}
} // namespace

void Screen::paintOverview (juce::Graphics& g)
{
    const auto& p = plotArea;
    const float t = settings.targetLufs;
    paintPageHeader (g, "OVERVIEW", headline.toUpperCase());

    // Loudness takes the top 66% of the plot; the reduction strip starts 22 units lower and runs
    // to the bottom.
    const juce::Rectangle<float> loudness (p.getX(), p.getY(), p.getWidth(), 0.66f * p.getHeight());
    const float reductionTop = p.getY() + 0.66f * p.getHeight() + 22.0f;
    const juce::Rectangle<float> reduction (p.getX(), reductionTop, p.getWidth(), p.getBottom() - reductionTop);
    // Maps -36 to 0 LUFS bottom-up with clamping, so -18 sits halfway and anything quieter than
    // -36 rests on the bottom line.
    auto y = [&] (float v) {
        return loudness.getBottom() - juce::jlimit (0.0f, 1.0f, (v - loudnessLo) / (loudnessHi - loudnessLo)) * loudness.getHeight();
    };

    g.setFont (uiMonoFont (9.6f));
    for (int v = -36; v <= 0; v += 6)
    {
        g.setColour (palette.gridDark);
        g.fillRect (juce::Rectangle<float> (loudness.getX(), y ((float) v), loudness.getWidth(), 1.0f));
        g.setColour (palette.grey);
        g.drawText (juce::String (v), juce::Rectangle<float> (p.getX() - 40.0f, y ((float) v) - 6.0f, 34.0f, 12.0f),
                    juce::Justification::centredRight, false);
    }
    g.setColour (palette.gridDark);
    // Vertical grid lines every 10 s across the 60 s span, skipping both ends.
    for (int s = 10; s <= 50; s += 10)
        g.fillRect (juce::Rectangle<float> (p.getX() + (float) s * p.getWidth() / 60.0f, p.getY(), 1.0f, p.getHeight()));

    g.setColour (palette.amber.withAlpha (0.12f));
    // The band runs from target +1 to target -1. y(t + 1) is the upper edge, because louder values
    // are drawn higher.
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (loudness.getX(), y (t + 1.0f), loudness.getRight(), y (t - 1.0f)));
    {
        juce::Path dashed, target;
        target.startNewSubPath (loudness.getX(), y (t));
        target.lineTo (loudness.getRight(), y (t));
        const float dashes[] { 4.0f, 3.0f };
        // Dashes of 4 units with gaps of 3, turned into a path and filled.
        juce::PathStrokeType (1.0f).createDashedStroke (dashed, target, dashes, 2);
        g.setColour (palette.amber.withAlpha (0.8f));
        g.fillPath (dashed);
    }

    {
        // The clip keeps the histories inside the loudness area, out of the reduction strip; the
        // saved state restores it at the end of the block.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (loudness.toNearestInt());
        // Drawn back to front: faint momentary output, then input short-term, then output
        // short-term on top.
        drawLoudnessHistory (g, readings.outMomentary.data(), loudness, palette.cream.withAlpha (0.22f), 1.0f);
        drawLoudnessHistory (g, readings.inShortTerm.data(), loudness, palette.midGrey, 1.2f);
        drawLoudnessHistory (g, readings.outShortTerm.data(), loudness, palette.cream, 2.0f);
    }

    // The limiter's reduction hangs from the top line, 12 dB at the bottom.
    g.setColour (palette.gridDark);
    g.fillRect (juce::Rectangle<float> (reduction.getX(), reduction.getY(), reduction.getWidth(), 1.0f));
    juce::Path shape;
    shape.startNewSubPath (reduction.getX(), reduction.getY());
    constexpr int n = ScreenReadings::historyLength;
    // Each history entry is clamped to 0..12 dB, with 12 dB at the strip's bottom, so 3 dB falls a
    // quarter of the way down.
    for (int i = 0; i < n; ++i)
        shape.lineTo (reduction.getX() + (float) i * p.getWidth() / (float) (n - 1),
                      reduction.getY() + juce::jlimit (0.0f, 12.0f, readings.limiterReduction[(size_t) i]) * reduction.getHeight() / 12.0f);
    // Returning to the top line and closing the path makes a shape that can be filled.
    shape.lineTo (reduction.getX() + p.getWidth(), reduction.getY());
    shape.closeSubPath();
    g.setColour (palette.redOrange.withAlpha (0.35f));
    g.fillPath (shape);
    g.setColour (palette.redOrange);
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    paintReductionLabels (g, reduction);
    // Time labels sit 3 units under the plot area.
    const float labelY = p.getBottom() + 3.0f;
    g.drawText ("-60 s", juce::Rectangle<float> (p.getX(), labelY, 60.0f, 12.0f), juce::Justification::centredLeft, false);
    g.drawText ("-30 s", juce::Rectangle<float> (p.getCentreX() - 30.0f, labelY, 60.0f, 12.0f), juce::Justification::centred, false);
    g.drawText ("now", juce::Rectangle<float> (p.getRight() - 60.0f, labelY, 60.0f, 12.0f), juce::Justification::centredRight, false);

    juce::Rectangle<float> legend (p.getX() + 8.0f, p.getY() + 6.0f, 470.0f, 16.0f);
    g.setColour (palette.screenBackground.withAlpha (0.85f));
    // The backdrop is expanded so it frames the legend text.
    g.fillRect (legend.expanded (4.0f, 2.0f));
    g.setFont (uiBoldFont (9.6f));
    drawLegendItem (g, legend, palette.cream, "OUTPUT LUFS-S", 112.0f);
    drawLegendItem (g, legend, palette.midGrey, "INPUT", 64.0f);
    drawLegendItem (g, legend, palette.amber, "TARGET " + formatNumber (t, 1), 104.0f);
    drawLegendItem (g, legend, palette.redOrange, "LIMITER dB", 90.0f);

    paintMeterBlock (g, bottomArea);

    // TextColumn is a shared cursor: caption, the report and the chain list each advance column.y
    // in turn.
    TextColumn column { sideArea, sideArea.getY(), g };
    auto caption = [&] (const char* text) {
        // The caption height is cut to the room left, so column.y never passes the area's bottom.
        const float h = std::min (16.0f, column.area.getBottom() - column.y);
        g.setColour (palette.grey);
        g.setFont (uiBoldFont (10.0f));
        drawSpacedText (g, text, juce::Rectangle<float> (column.area.getX(), column.y, column.area.getWidth(), std::max (h, 0.0f)),
                        juce::Justification::centredLeft, 0.12f);
        column.y += std::max (h, 0.0f);
    };
    caption ("DELIVERY");
    writeDeliveryReport (g, column);
    // The 6-unit gap is only added if that much room remains.
    column.y += std::max (0.0f, std::min (6.0f, column.area.getBottom() - column.y));
    caption ("WHAT LISTEN FOUND");
    paintChainList (g, column);
}

void Screen::paintMeterBlock (juce::Graphics& g, juce::Rectangle<float> b)
{
    const auto values = meterReadings (deliveryInputsOf (readings, settings, analysis), readings.loudnessRange);

    // Six equal columns, in the order meterReadings returns them.
    const float m = b.getWidth() / 6.0f;
    for (int k = 0; k < 6; ++k)
    {
        const float x = b.getX() + (float) k * m;
        g.setColour (palette.grey);
        g.setFont (uiBoldFont (9.0f));
        drawSpacedText (g, values[(size_t) k].caption, juce::Rectangle<float> (x, b.getY(), m, 12.0f), juce::Justification::centredLeft, 0.1f);
        g.setColour (values[(size_t) k].colour);
        g.setFont (uiMonoFont (17.0f));
        g.drawText (values[(size_t) k].text, juce::Rectangle<float> (x, b.getY() + 13.0f, m, 27.0f), juce::Justification::centredLeft, false);
    }

    // The correlation bar spans half the block's width, with its baseline 58 units below the top.
    const float w = b.getWidth() / 2.0f, d = b.getY() + 58.0f, r = readings.correlation;
    g.setColour (palette.grey);
    g.setFont (uiBoldFont (9.0f));
    drawSpacedText (g, "CORRELATION", juce::Rectangle<float> (b.getX(), d - 14.0f, 120.0f, 12.0f), juce::Justification::centredLeft, 0.1f);
    g.setColour (palette.gridDark);
    g.fillRect (juce::Rectangle<float> (b.getX(), d, w, 8.0f));
    g.setColour (palette.gridMajor);
    g.fillRect (juce::Rectangle<float> (b.getX() + w / 2.0f, d - 2.0f, 1.0f, 12.0f));
    // Maps -1..1 onto the bar with 0 at the centre, so r = 0.5 ends three quarters of the way
    // along. The fill runs from the centre to that end, on either side.
    const float centre = b.getX() + w / 2.0f, end = b.getX() + (juce::jlimit (-1.0f, 1.0f, r) + 1.0f) * w / 2.0f;
    g.setColour (r < 0.0f ? palette.redOrange : palette.green);
    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (std::min (centre, end), d, std::max (centre, end), d + 8.0f));
    g.setColour (palette.lightText);
    g.setFont (uiMonoFont (10.0f));
    g.drawText (formatNumber (r, 2), juce::Rectangle<float> (b.getX() + w + 8.0f, d - 3.0f, 50.0f, 14.0f), juce::Justification::centredLeft, false);

    g.setColour (palette.grey);
    g.setFont (uiFont (10.4f));
    g.drawText ("Target " + formatNumber (settings.targetLufs, 1) + " LUFS, ceiling " + formatNumber (settings.limiter.ceilingDb, 1)
                    + " dBTP.  AT -14: what Spotify, YouTube and Tidal do to it.  Click here to reset the meters.",
                juce::Rectangle<float> (b.getX(), b.getY() + 78.0f, b.getWidth(), 14.0f), juce::Justification::centredLeft, false);
}

void Screen::writeDeliveryReport (juce::Graphics& g, TextColumn& column)
{
    // 14 units are kept for the coloured bullet left of each sentence.
    const float width = column.area.getWidth() - 14.0f;
    for (const auto& sentence : deliveryReport (deliveryInputsOf (readings, settings, analysis)))
    {
        // The layout comes from the layouts cache with this text, face, size, colour and width.
        const auto& layout = layouts.get (sentence.text, TextLayoutCache::Face::regular, 10.2f,
                                          palette.lightText.withAlpha ((juce::uint8) 224), width);
        const float h = layout.getHeight();
        g.setColour (sentence.colour);
        g.fillEllipse (juce::Rectangle<float> (column.area.getX(), column.y + 4.0f, 6.0f, 6.0f));
        layout.draw (g, juce::Rectangle<float> (column.area.getX() + 14.0f, column.y, width, h));
        // The advance is limited to the room left, so column.y stops at the area's bottom.
        column.y += std::min (h + 4.0f, std::max (0.0f, column.area.getBottom() - column.y));
    }
}

void Screen::paintChainList (juce::Graphics& g, TextColumn& column)
{
    // Both lists are emptied before the chain list is drawn, so each paint starts from none.
    clickAreas.clear();
    clickAreaModules.clear();

    // General notes, those with module -1, come first; a false return from drawTextBlock ends the
    // whole list.
    for (const auto& note : notes)
        if (note.module == -1 && ! drawTextBlock (column, note.text, palette.lightText, -1))
            return;

    column.y += 2.0f;
    g.setColour (palette.grey);
    g.setFont (uiBoldFont (10.0f));
    drawSpacedText (g, "IN THE CHAIN", juce::Rectangle<float> (column.area.getX(), column.y, column.area.getWidth(), 14.0f),
                    juce::Justification::centredLeft, 0.12f);
    column.y += 18.0f;

    // One entry for each module that is on, in module order, using the first note for that module,
    // or "Set by hand." if it has none.
    for (int i = 0; i < moduleCount; ++i)
    {
        if (! readings.moduleOn[i])
            continue;

        juce::String text = "Set by hand.";
        for (const auto& note : notes)
            if (note.module == i)
            {
                text = note.text;
                break;
            }

        if (! drawTextBlock (column, juce::String (moduleTitles[(size_t) i]) + ": " + text, palette.lightText.withAlpha (0.85f), i))
            return;
    }
}

} // namespace qh::ui
