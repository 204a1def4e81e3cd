// The LIMITER page: input and output peaks against the ceiling and the gain
// reduction over four seconds, with its statistics and settings.
#include "ui/screen/Screen.h"

#include "ui/Fonts.h"
#include "ui/NumberText.h"
#include "ui/Palette.h"
#include "ui/screen/PageTexts.h"


namespace qh::ui
{

namespace
{
// One-decimal formatting for the ceiling in the legend.
juce::String one (double v) { return formatNumber (v, 1); }
} // namespace

void Screen::paintLimiterPage (juce::Graphics& g)
{
    const auto& li = settings.limiter;
    // The level plot takes the top 58% of the plot area. The reduction strip starts 18 units below
    // it and fills the rest.
    const float d = 0.58f * plotArea.getHeight();
    const juce::Rectangle<float> levels (plotArea.getX(), plotArea.getY(), plotArea.getWidth(), d);
    const juce::Rectangle<float> reduction (plotArea.getX(), plotArea.getY() + d + 18.0f, plotArea.getWidth(), plotArea.getHeight() - d - 18.0f);
    // The level scale runs bottom-up from -24 to +12 dB, 36 dB in all, so 0 dB sits two thirds of
    // the way up. Values outside clamp to the edges.
    auto levelY = [&] (float db) { return levels.getBottom() - juce::jlimit (0.0f, 1.0f, (db + 24.0f) / 36.0f) * d; };

    paintPageHeader (g, "LIMITER", pageText::limiterSubtitle (readings.deltaOn, readings.limiterLatencySamples, readings.sampleRate));

    g.setFont (uiMonoFont (9.6f));
    for (float level : { -24.0f, -12.0f, 0.0f, 12.0f })
    {
        const float y = levelY (level);
        // The 0 dB line uses the major grid colour; the others use the dark one.
        g.setColour (std::abs (level) < 0.1f ? palette.gridMajor : palette.gridDark);
        g.fillRect (juce::Rectangle<float> (plotArea.getX(), y, plotArea.getWidth(), 1.0f));
        g.setColour (palette.grey);
        g.drawText ((level > 0.0f ? "+" : "") + juce::String ((int) level), juce::Rectangle<float> (plotArea.getX() - 40.0f, y - 6.0f, 34.0f, 12.0f),
                    juce::Justification::centredRight, false);
    }

    // Input peaks are drawn before output peaks, so the output lies on top.
    drawRingHistory (g, readings.limiterInputPeaks.data(), levels, -24.0f, 12.0f, palette.midGrey, false, false);
    drawRingHistory (g, readings.limiterOutputPeaks.data(), levels, -24.0f, 12.0f, palette.cream, false, true);
    g.setColour (palette.amber);
    // The ceiling line is drawn after both peak histories, so it stays visible over them.
    g.fillRect (juce::Rectangle<float> (plotArea.getX(), levelY (li.ceilingDb), plotArea.getWidth(), 1.5f));

    g.setColour (palette.gridDark);
    g.fillRect (juce::Rectangle<float> (plotArea.getX(), reduction.getY(), plotArea.getWidth(), 1.0f));
    // The reduction history is drawn on a 0 to 12 dB scale inside the lower strip.
    drawRingHistory (g, readings.limiterReductionHistory.data(), reduction, 0.0f, 12.0f, palette.redOrange, true, true);

    paintReductionLabels (g, reduction);

    g.setColour (palette.screenBackground.withAlpha (0.85f));
    g.fillRect (juce::Rectangle<float> (plotArea.getX() + 4.0f, plotArea.getY() + 4.0f, 408.0f, 20.0f));
    g.setFont (uiBoldFont (9.6f));
    // The same legend rectangle is passed to each drawLegendItem call, with a width for each item.
    juce::Rectangle<float> legend (plotArea.getX() + 8.0f, plotArea.getY() + 6.0f, 400.0f, 16.0f);
    drawLegendItem (g, legend, palette.midGrey, "IN (AFTER GAIN)", 120.0f);
    drawLegendItem (g, legend, palette.cream, "OUT", 54.0f);
    drawLegendItem (g, legend, palette.amber, "CEILING " + one (li.ceilingDb), 110.0f);
    drawLegendItem (g, legend, palette.redOrange, "REDUCTION", 90.0f);

    g.setFont (uiMonoFont (12.0f));
    g.setColour (palette.lightText);
    const auto& history = readings.limiterReductionHistory;
    // The statistics are taken over the full reduction history together with the last reduction
    // and the release target.
    g.drawText (pageText::limiterStatistics (readings.limiterLastReductionDb, history.data(), (int) history.size(), readings.limiterReleaseTargetDb),
                juce::Rectangle<float> (bottomArea.getX(), bottomArea.getY(), bottomArea.getWidth(), 16.0f), juce::Justification::centredLeft, false);

    g.setFont (uiMonoFont (10.4f));
    g.setColour (palette.grey);
    g.drawText (pageText::limiterSettingsLine (li),
                juce::Rectangle<float> (bottomArea.getX(), bottomArea.getY() + 20.0f, bottomArea.getWidth(), 14.0f), juce::Justification::centredLeft, false);

    // The explanation starts 40 units down, under the statistics and settings lines.
    drawExplanation (g,
                     "Adaptive release: short peaks let go fast, back to the reduction the music holds; that held part lets go slowly, "
                     "so dense passages do not pump. HELD is that slow part. The TARGET knob sets the loudness LISTEN and TO TARGET aim for.",
                     bottomArea.withTrimmedTop (40.0f), 4);

    paintSideColumn (g, limiterIndex);
}

} // namespace qh::ui
