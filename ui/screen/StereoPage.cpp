// The STEREO page: the output as a scatter of side against mid, and how loud
// the side is against the mid per frequency.
#include "ui/screen/Screen.h"

#include "ui/Fonts.h"
#include "ui/screen/PageTexts.h"
#include "ui/Palette.h"
#include "ui/screen/ScreenText.h"

#include <cmath>

namespace qh::ui
{

void Screen::paintStereoPage (juce::Graphics& g)
{
    const auto& st = settings.stereo;
    const float s = plotArea.getHeight();
    // The scatter square is as wide as the plot is high, and the side-against-mid graph fills the
    // rest of the plot after a 24-unit gap.
    const juce::Rectangle<float> square (plotArea.getX(), plotArea.getY(), s, s);
    const float qx = square.getCentreX(), qy = square.getCentreY(), half = s * 0.5f;
    const juce::Rectangle<float> graph (plotArea.getX() + s + 24.0f, plotArea.getY(), plotArea.getRight() - (plotArea.getX() + s) - 24.0f,
                                        plotArea.getHeight());

    paintPageHeader (g, "STEREO", pageText::stereoSubtitle (st));

    g.setColour (palette.gridDark);
    g.drawEllipse (juce::Rectangle<float> (square.getX() + 2.0f, square.getY() + 2.0f, std::max (s - 4.0f, 0.0f), std::max (s - 4.0f, 0.0f)), 1.0f);
    g.drawLine (qx, square.getY(), qx, square.getBottom(), 1.0f);
    g.drawLine (square.getX(), qy, square.getRight(), qy, 1.0f);

    // Scaled to the frames' own level, so a signal spreads to about 0.6 of
    // the half size whatever its loudness.
    const auto* left = analysis.scatterLeft;
    const auto* right = analysis.scatterRight;
    constexpr int n = SpectrumAnalysis::scatterLength;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) left[i] * left[i] + (double) right[i] * right[i];
    // This is the RMS over both channels of the scatter frames; the 1e-4 floor keeps silence from
    // dividing by zero.
    const float r = std::max ((float) std::sqrt (sum / n), 1.0e-4f);
    // A sample at that RMS maps to 0.3 x s, which is 0.6 of half. For example, s = 296 and r = 0.1
    // give a = 888.
    const float a = 0.3f * s / r;

    juce::RectangleList<float> dots;
    dots.ensureStorageAllocated (n / 2);
    // Only every second frame is drawn, 1024 dots for 2048 frames, which matches the storage
    // reserved above.
    for (int i = 0; i < n; i += 2)
    {
        // Rotates left and right by 45 degrees into mid and side; side runs across, mid runs
        // upward, and both are clamped to the square.
        const float m = 0.7071f * (left[i] + right[i]), e = 0.7071f * (left[i] - right[i]);
        const float x = qx + juce::jlimit (-1.0f, 1.0f, e * a / half) * half;
        const float y = qy - juce::jlimit (-1.0f, 1.0f, m * a / half) * half;
        dots.addWithoutMerging ({ x, y, 1.2f, 1.2f });
    }
    g.setColour (palette.cream.withAlpha (0.35f));
    g.fillRectList (dots);

    g.setFont (uiBoldFont (9.0f));
    g.setColour (palette.grey);
    g.drawText ("M", juce::Rectangle<float> (qx + 4.0f, square.getY() + 2.0f, 12.0f, 12.0f), juce::Justification::centredLeft, false);
    g.drawText ("S", juce::Rectangle<float> (square.getRight() - 14.0f, qy + 2.0f, 12.0f, 12.0f), juce::Justification::centredLeft, false);

    g.setColour (palette.gridDark);
    g.drawRect (graph, 1.0f);
    // +6 dB sits at the graph top and -36 dB at the bottom, a 42 dB span; -12 dB lands 18 / 42,
    // about 0.43, of the way down.
    auto graphY = [&] (float v) { return graph.getY() + juce::jlimit (0.0f, 1.0f, (6.0f - v) / 42.0f) * graph.getHeight(); };
    g.setFont (uiMonoFont (9.0f));
    for (float v : { 0.0f, -12.0f, -24.0f })
    {
        const float y = graphY (v);
        g.setColour (palette.gridDark);
        g.fillRect (juce::Rectangle<float> (graph.getX(), y, graph.getWidth(), 1.0f));
        g.setColour (palette.grey);
        g.drawText (juce::String ((int) v), juce::Rectangle<float> (graph.getRight() - 30.0f, y - 12.0f, 28.0f, 11.0f),
                    juce::Justification::centredRight, false);
    }

    juce::Path curve;
    for (int k = 0; k < SpectrumAnalysis::bandCount; ++k)
    {
        // x is linear in the band index; since the bands are log spaced, this is the same log axis
        // that fraction uses below.
        const juce::Point<float> point (graph.getX() + graph.getWidth() * (float) k / 159.0f, graphY (analysis.sideMinusMidDb[k]));
        if (k == 0)
            curve.startNewSubPath (point);
        else
            curve.lineTo (point);
    }
    g.setColour (palette.cyan);
    g.strokePath (curve, juce::PathStrokeType (1.6f));

    // Maps a frequency onto that log axis: 20 Hz gives 0, 200 Hz gives 1/3, and 20 kHz or more
    // gives 1.
    auto fraction = [] (float hz) { return juce::jlimit (0.0f, 1.0f, std::log10 (hz / 20.0f) / 3.0f); };
    // The mono shade is drawn only when its edge lies above the axis start at 20 Hz.
    if (st.monoBelowHz > 20.5f)
    {
        g.setColour (palette.amber.withAlpha ((juce::uint8) 0x26));
        g.fillRect (juce::Rectangle<float> (graph.getX(), graph.getY(), graph.getWidth() * fraction (st.monoBelowHz), graph.getHeight()));
    }
    g.setColour (palette.amber);
    for (float f : { st.crossoverLow, st.crossoverHigh })
        g.fillRect (juce::Rectangle<float> (graph.getX() + graph.getWidth() * fraction (f), graph.getY(), 1.0f, graph.getHeight()));

    g.setFont (uiBoldFont (9.6f));
    g.setColour (palette.lightText);
    g.drawText ("SIDE AGAINST MID, dB",
                graph.reduced (6.0f), juce::Justification::topLeft, false);

    g.setFont (uiMonoFont (10.4f));
    // The colour follows the correlation as printed with two decimals, so a value such as -0.004
    // that rounds to zero stays light instead of turning red-orange.
    g.setColour (shownValue (readings.correlation, 2) < 0.0 ? palette.redOrange : palette.lightText);
    g.drawText (pageText::stereoSettingsLine (readings.correlation, st),
                juce::Rectangle<float> (bottomArea.getX(), bottomArea.getY(), bottomArea.getWidth(), 14.0f), juce::Justification::centredLeft, false);

    paintSideColumn (g, stereoIndex);
}

} // namespace qh::ui
